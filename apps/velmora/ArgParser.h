#pragma once
// A small command-line parser for the velmora subcommands: named options, flags,
// repeatable options and positional arguments, with --help generated from them.

#include <optional>
#include <string>
#include <vector>

namespace cli {

class ArgParser {
 public:
  // `command` is the full command name ("pack scripts"); `summary` one line on what it does.
  ArgParser(std::string command, std::string summary);

  void Positional(std::string name, std::string* out, std::string help, bool required = true);
  void Option(std::string name, std::string* out, std::string help);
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
    std::string name;
    std::string help;
    std::string* value = nullptr;
    std::vector<std::string>* values = nullptr;
    bool* flag = nullptr;
    bool required = false;
  };
  const Spec* FindOption(const std::string& name) const;

  std::string command_;
  std::string summary_;
  std::string epilog_;
  std::vector<Spec> positionals_;
  std::vector<Spec> options_;
};

// Parses a whole non-negative decimal number; throws std::invalid_argument naming `what`.
long long ParseCount(const std::string& text, const std::string& what);

}  // namespace cli
