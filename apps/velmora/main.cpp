// velmora: plays a game headless and builds and serves its content.

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "ArgParser.h"
#include "Commands.h"
#include "Version.h"
#include "sdk/AppRestart.h"

namespace {

struct Command {
  // At most 16 characters, since PrintCommands pads to that width with an unsigned subtraction.
  std::string_view name;  // one or two words: "run", "pack scripts"
  std::string_view summary;
  // Receives only the arguments after the command's own words; its result becomes the process's
  // exit code.
  int (*main)(const cli::Args&);
};

const Command kCommands[] = {
    {"run", "play a game headless", cli::RunCommand},
    {"new", "write a small starter game into a new folder", cli::NewCommand},
    {"test", "play a game's test timelines and compare their captures", cli::TestCommand},
    {"serve login", "serve the login handshake on loopback", cli::ServeLoginCommand},
    {"serve game", "serve game frames (echo) on loopback", cli::ServeGameCommand},
    {"serve content", "serve a content folder over HTTP on loopback", cli::ServeContentCommand},
    {"serve stats", "serve the statistics endpoints on loopback, stored in SQLite", cli::ServeStatsCommand},
    {"pack scripts", "pack Lua sources into script bundles", cli::PackScriptsCommand},
    {"pack res", "pack resource sources into asset bundles", cli::PackResCommand},
    {"pack proto", "compile a sproto schema to its binary", cli::PackProtoCommand},
    {"key new", "make an Ed25519 key pair for signing content sets", cli::KeyNewCommand},
    {"table build", "write a binary table file from JSON", cli::TableBuildCommand},
    {"table dump", "print a binary table file as JSON", cli::TableDumpCommand},
    {"trace summary", "sum up a trace written by velmora run --trace", cli::TraceSummaryCommand},
};

// "pack res" gives "pack"; for "run" the search yields npos, so substr returns the whole name.
std::string_view GroupOf(const Command& c) {
  return c.name.substr(0, c.name.find(' '));
}

// The commands whose first word is `group` ("pack"), or all of them for an empty group.
void PrintCommands(std::ostream& out, std::string_view group) {
  out << "usage: velmora " << (group.empty() ? "COMMAND" : std::string(group) + " SUBCOMMAND")
      << " [ARGS]\n\ncommands:\n";
  for (const auto& c : kCommands)
    if (group.empty() || GroupOf(c) == group)
      out << "  " << c.name << std::string(16 - c.name.size(), ' ') << c.summary << "\n";
  out << "\nvelmora COMMAND --help shows the arguments of a command; velmora --version the version.\n"
         "Exit codes: 0 done, 1 the work failed, 2 a wrong command line; a run stopped by\n"
         "Ctrl-C or SIGTERM exits 130 or 143 (see velmora run --help).\n";
}

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h" || arg == "help";
}

}  // namespace

int main(int argc, char** argv) {
  cli::Args args(argv + 1, argv + argc);
  sdk::AppRestart::SetCommandLine(argc, argv);
  if (args.empty() || IsHelp(args[0])) {
    // Help that was asked for goes to standard output with exit code 0; a bare "velmora" is a
    // usage error and gets the same list on standard error.
    PrintCommands(args.empty() ? std::cerr : std::cout, "");
    return args.empty() ? cli::kExitUsage : 0;
  }
  if (args[0] == "--version") {
    std::cout << cli::VersionLine() << "\n";
    return 0;
  }
  // Set once the first word matches a two-word command, even if the second word fits none; the
  // help and error paths below depend on it.
  bool isGroup = false;
  for (const auto& c : kCommands) {
    const auto space = c.name.find(' ');
    const size_t words = space == std::string_view::npos ? 1 : 2;
    if (args[0] != GroupOf(c)) continue;
    isGroup = isGroup || words == 2;
    // For "pack res x", "pack scripts" fails here and the loop goes on; "pack res" matches and its
    // main gets just "x". The size test comes first because args[1] may not exist.
    if (words == 2 && (args.size() < 2 || args[1] != c.name.substr(space + 1))) continue;
    try {
      const int exitCode = c.main(cli::Args(args.begin() + words, args.end()));
      // Reached only when the command returned normally; an exception skips the relaunch.
      sdk::AppRestart::RelaunchIfRequested();  // the scripts asked for a fresh start
      return exitCode;
    } catch (const cli::UsageError& e) {
      std::cerr << "velmora " << c.name << ": " << e.what() << "\n(see velmora " << c.name << " --help)\n";
      return cli::kExitUsage;
    } catch (const std::exception& e) {
      std::cerr << "velmora " << c.name << ": " << e.what() << "\n";
      return cli::kExitFailed;
    }
  }
  // No command matched, but the first word is a group: "velmora pack" lists the group as an error,
  // "velmora pack --help" as requested help.
  if (isGroup && (args.size() == 1 || IsHelp(args[1]))) {
    PrintCommands(args.size() == 1 ? std::cerr : std::cout, args[0]);
    return args.size() == 1 ? cli::kExitUsage : 0;
  }
  std::vector<std::string> names;
  for (const auto& c : kCommands) names.emplace_back(c.name);
  // The second word belongs to the name only within a group: "pack foo" is reported whole, while
  // "foo bar" is reported as "foo", its second word being an argument.
  const std::string asked = args[0] + (isGroup && args.size() > 1 ? " " + args[1] : "");
  std::cerr << "velmora: unknown command '" << asked << "'" << cli::DidYouMean(asked, names) << "\n";
  PrintCommands(std::cerr, isGroup ? args[0] : "");
  return cli::kExitUsage;
}
