// velmora: plays a game headless and builds and serves its content.

#include <exception>
#include <iostream>
#include <string_view>

#include "Commands.h"
#include "sdk/AppRestart.h"

namespace {

struct Command {
  std::string_view name;  // one or two words: "run", "pack scripts"
  std::string_view summary;
  int (*main)(const cli::Args&);
};

const Command kCommands[] = {
    {"run", "play a game headless", cli::RunCommand},
    {"serve login", "serve the login handshake on loopback", cli::ServeLoginCommand},
    {"serve game", "serve game frames (echo) on loopback", cli::ServeGameCommand},
    {"serve content", "serve a content folder over HTTP on loopback", cli::ServeContentCommand},
    {"serve stats", "serve the statistics endpoints on loopback, stored in SQLite", cli::ServeStatsCommand},
    {"pack scripts", "pack Lua sources into script bundles", cli::PackScriptsCommand},
    {"pack res", "pack resource sources into asset bundles", cli::PackResCommand},
    {"pack proto", "compile a sproto schema to its binary", cli::PackProtoCommand},
    {"table build", "write a binary table file from JSON", cli::TableBuildCommand},
    {"table dump", "print a binary table file as JSON", cli::TableDumpCommand},
};

void PrintHelp(std::ostream& out) {
  out << "usage: velmora COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& c : kCommands) out << "  " << c.name << std::string(16 - c.name.size(), ' ') << c.summary << "\n";
  out << "\nvelmora COMMAND --help shows the arguments of a command.\n";
}

}  // namespace

int main(int argc, char** argv) {
  cli::Args args(argv + 1, argv + argc);
  sdk::AppRestart::SetCommandLine(argc, argv);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  for (const auto& c : kCommands) {
    auto space = c.name.find(' ');
    size_t words = space == std::string_view::npos ? 1 : 2;
    if (args[0] != c.name.substr(0, space)) continue;
    if (words == 2 && (args.size() < 2 || args[1] != c.name.substr(space + 1))) continue;
    try {
      int exitCode = c.main(cli::Args(args.begin() + words, args.end()));
      sdk::AppRestart::RelaunchIfRequested();  // the scripts asked for a fresh start
      return exitCode;
    } catch (const std::exception& e) {
      std::cerr << "velmora " << c.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "velmora: unknown command '" << args[0] << (args.size() > 1 ? " " + args[1] : "") << "'\n";
  PrintHelp(std::cerr);
  return 2;
}
