// The command table of `velmora`: every subcommand answers --help with its usage and exit 0;
// no command, or an unknown one, is an error with the command list; so is a bad port of a server.

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

// The command names listed by `velmora --help`: "  NAME<spaces>SUMMARY" lines under "commands:".
std::vector<std::string> ListedCommands(const std::string& help) {
  std::vector<std::string> names;
  // The 10 is the length of "commands:\n", so the stream starts at the first row of the list.
  std::istringstream lines(help.substr(help.find("commands:\n") + 10));
  std::string line;
  // The first line without the two-space indent ends the list, which keeps later sections out. A
  // name runs to the next double space, so the single space in "pack scripts" stays part of it; a
  // row without a summary gives the whole rest of the line.
  while (std::getline(lines, line) && line.starts_with("  "))
    names.push_back(line.substr(2, line.find("  ", 2) - 2));
  return names;
}

TEST(CommandTableTest, EverySubcommandAnswersHelp) {
  Scratch scratch;
  const Outcome top = RunVelmora({"--help"});
  ASSERT_EQ(top.exit, 0);
  const std::vector<std::string> commands = ListedCommands(top.out);
  // Two known names must be in the list; otherwise an empty list would let the loop below pass
  // without checking anything.
  for (const char* expected : {"run", "pack scripts"})
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << top.out;

  // The commands come from the program's own help, so a newly listed one is tested without a
  // change here.
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    std::vector<std::string> args;
    // A listed name can be two words, and each has to be its own argument: "pack scripts" becomes
    // pack, scripts, --help.
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const Outcome help = RunVelmora(args);
    EXPECT_EQ(help.exit, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: velmora " + command)) << help.out;
    EXPECT_NE(help.out.find("--help"), std::string::npos);
  }
}

TEST(CommandTableTest, NoOrAnUnknownCommandIsAnError) {
  Scratch scratch;
  const Outcome none = RunVelmora({});
  EXPECT_EQ(none.exit, 2);
  EXPECT_NE(none.err.find("usage: velmora COMMAND"), std::string::npos);

  // One case fails at the first word, the other at the second, after a valid group. The message is
  // matched only up to the first word, so for the second case it has to begin its quoted name with
  // "pack".
  for (const std::vector<std::string>& args : {std::vector<std::string>{"fly"}, {"pack", "nothing"}}) {
    const Outcome unknown = RunVelmora(args);
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_NE(unknown.err.find("velmora: unknown command '" + args[0]), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("commands:"), std::string::npos);
  }
}

TEST(CommandTableTest, EachCommandGroupListsItsSubcommands) {
  Scratch scratch;
  struct Case {
    const char* group;
    std::vector<std::string> subcommands;
  };
  // The lists are compared whole and in order, so adding, renaming or moving a subcommand means
  // changing these cases too.
  for (const Case& c : {Case{"serve", {"serve login", "serve game", "serve content", "serve stats"}},
                        Case{"pack", {"pack scripts", "pack res", "pack proto"}},
                        Case{"table", {"table build", "table dump"}}}) {
    SCOPED_TRACE(c.group);
    const Outcome help = RunVelmora({c.group, "--help"});
    EXPECT_EQ(help.exit, 0) << help.err;
    EXPECT_EQ(ListedCommands(help.out), c.subcommands) << help.out;
    // A group without a subcommand shows the same list as its help, but as an error: on stderr and
    // with exit code 2.
    const Outcome bare = RunVelmora({c.group});
    EXPECT_EQ(bare.exit, 2);
    EXPECT_EQ(ListedCommands(bare.err), c.subcommands) << bare.err;
  }
  const Outcome typo = RunVelmora({"pack", "scrips"});
  EXPECT_EQ(typo.exit, 2);
  EXPECT_NE(typo.err.find("unknown command 'pack scrips' (did you mean pack scripts?)"), std::string::npos)
      << typo.err;
}

TEST(CommandTableTest, HelpShowsPlaceholdersAndRequiredOptions) {
  Scratch scratch;
  const Outcome run = RunVelmora({"run", "--help"});
  for (const char* text : {"--data DIR", "--frames N", "--input FILE", "--set NAME=VALUE", "(repeatable)",
                           "contentUrl", "loginServer", "internetReachability", "--list-settings", "--fast",
                           "$XDG_DATA_HOME/velmora/NAME", "FRAME EVENT [ARGS]", "130 or 143"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  // A line ending in a bare VALUE would be an option shown without a placeholder of its own.
  // "NAME=VALUE" doesn't match, since the search text starts with a space.
  EXPECT_EQ(run.out.find(" VALUE\n"), std::string::npos) << run.out;

  const Outcome build = RunVelmora({"table", "build", "--help"});
  // Matching from the start also fixes the order: the required option comes before the two file
  // names.
  EXPECT_TRUE(build.out.starts_with("usage: velmora table build --schema world|art IN.json OUT.bin"))
      << build.out;
  EXPECT_NE(build.out.find("required:\n  --schema world|art"), std::string::npos) << build.out;

  const Outcome res = RunVelmora({"pack", "res", "--help"});
  for (const char* text : {"Prefab/minMap/", "Effects/Par/", ".jpg", "\"dependencies\"", "--no-offset"})
    EXPECT_NE(res.out.find(text), std::string::npos) << text;
}

TEST(CommandTableTest, BadPortsAreUsageErrorsOfEveryServeCommand) {
  Scratch scratch;
  // Each server would listen on 127.0.0.1: a bad port must stop it before it binds or serves.
  const std::vector<std::string> content{"serve", "content", scratch.path().string()};
  // Each command brings its other arguments, such as the folder for content and the database for
  // stats, so that the port is what gets reported.
  const std::vector<std::vector<std::string>> commands{
      content,
      {"serve", "login"},
      {"serve", "game"},
      {"serve", "stats", "--db", (scratch / "s.db").string()}};
  for (const auto& command : commands) {
    // 65536 is the first number past the range and would become 0 in 16 bits. The twenty-digit one
    // doesn't fit in 64 bits either. "80x" and " 80" would pass a parser like strtol, which skips
    // leading spaces and stops at the first odd character.
    for (const char* port : {"65536", "70000", "99999999999999999999", "-1", "http", "80x", "", " 80"}) {
      SCOPED_TRACE(command[1] + " --port '" + port + "'");
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--port", port});
      const Outcome run = RunVelmora(args, std::chrono::seconds(60));
      EXPECT_EQ(run.exit, 2) << run.err;
      EXPECT_NE(run.err.find("--port must be a port number from 0 to 65535, not '" + std::string(port) + "'"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.out, "") << "the server started";
    }
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Port 0 is inside the range --port accepts, so in these cases the complaint has to come from
  // the option added after it.
  const std::vector<std::string> login{"serve", "login", "--port", "0"};
  const std::vector<std::string> stats{"serve", "stats", "--port", "0", "--db", (scratch / "s.db").string()};
  // The base list is taken by value, so each case extends its own copy and login and stats stay as
  // they are.
  auto with = [](std::vector<std::string> base, std::initializer_list<std::string> more) {
    base.insert(base.end(), more);
    return base;
  };
  // Unlike --port, the gate's port may not be 0, and that has a message of its own. An address
  // that ends in a colon is reported as an empty port, while one without a colon is refused as a
  // whole. The last case gives a usable count but leaves out the option it depends on.
  for (const Case& c :
       {Case{with(login, {"--gate", "127.0.0.1:70000"}),
             "--gate port must be a port number from 0 to 65535, not '70000'"},
        Case{with(login, {"--gate", "127.0.0.1:"}),
             "--gate port must be a port number from 0 to 65535, not ''"},
        Case{with(login, {"--gate", "127.0.0.1:0"}), "--gate port must be from 1 to 65535, not '0'"},
        Case{with(login, {"--gate", "7001"}), "--gate must be HOST:PORT, not 7001"},
        Case{with(stats, {"--status", "700"}), "--status must be an HTTP status"},
        Case{with(stats, {"--count", "2"}), "--count needs --status"}}) {
    // The expected message serves as the trace, so a failure names the case it came from.
    SCOPED_TRACE(c.message);
    const Outcome run = RunVelmora(c.args, std::chrono::seconds(60));
    EXPECT_EQ(run.exit, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "the server started";
  }
}

}  // namespace
}  // namespace e2e
