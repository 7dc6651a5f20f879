#pragma once
// A small command-line parser for the velmora subcommands: named options, flags,
// repeatable options and positional arguments, with --help generated from them.
//
// Exit codes of every subcommand: 0 done; 1 the work failed (a file missing, unreadable or
// malformed, a game that failed); 2 the command line is wrong (an unknown command or option,
// a missing or malformed value). A UsageError thrown by a command ends it with 2.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NearestName.h"

namespace cli {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A wrong command line found after parsing: a value of the wrong form or out of range.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class ArgParser {
 public:
  // `command` is the full command name ("pack scripts"); `summary` one line on what it does.
  ArgParser(std::string command, std::string summary);

  // An option's `name` may carry its value's placeholder after a space ("--data DIR"); the
  // placeholder defaults to the name in capitals ("--port" takes PORT).
  void Positional(std::string name, std::string* out, std::string help, bool required = true);
  void Option(std::string name, std::string* out, std::string help);
  // An option the command cannot do without; listed in the usage line.
  void Required(std::string name, std::string* out, std::string help);
  void Repeated(std::string name, std::vector<std::string>* out, std::string help);
  void Flag(std::string name, bool* out, std::string help);
  // Text shown after the options in --help (formats, examples).
  void Epilog(std::string text);

  // Returns an exit code when the command should stop now (0 after --help, 2 on a usage
  // error, which is printed to stderr); nothing when parsing succeeded.
  std::optional<int> Parse(const std::vector<std::string>& args);

  std::string Usage() const;

 private:
  struct Spec {
    std::string name{};
    std::string placeholder{};
    std::string help{};
    std::string* value = nullptr;
    std::vector<std::string>* values = nullptr;
    bool* flag = nullptr;
    bool required = false;
  };
  void AddOption(std::string name, std::string help, Spec spec);
  const Spec* FindOption(const std::string& name) const;

  std::string command_;
  std::string summary_;
  std::string epilog_;
  std::vector<Spec> positionals_;
  std::vector<Spec> options_;
};

// Parses a whole non-negative decimal number; throws UsageError naming `what`.
long long ParseCount(const std::string& text, const std::string& what);
// A TCP port, 0 to 65535 (0: the system picks one); anything else throws UsageError naming `what`.
uint16_t ParsePort(const std::string& text, const std::string& what);

// The candidate closest to `word` by edit distance, when it is close enough to be a likely
// misspelling; empty otherwise.
using engine::NearestName;

// " (did you mean NAME?)" for the nearest candidate, or nothing.
std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace cli
