// The command table of `velmora`: every subcommand answers --help with its usage and exit 0;
// no command, or an unknown one, is an error with the command list.

#include "VelmoraProcess.h"

namespace e2e {
namespace {

// The command names listed by `velmora --help`: "  NAME<spaces>SUMMARY" lines under "commands:".
std::vector<std::string> ListedCommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help.substr(help.find("commands:\n") + 10));
  std::string line;
  while (std::getline(lines, line) && line.starts_with("  "))
    names.push_back(line.substr(2, line.find("  ", 2) - 2));
  return names;
}

TEST(CommandTableTest, EverySubcommandAnswersHelp) {
  Scratch scratch;
  const Outcome top = RunVelmora({"--help"}, scratch);
  ASSERT_EQ(top.exit, 0);
  const std::vector<std::string> commands = ListedCommands(top.out);
  for (const char* expected : {"run", "pack scripts"})
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << top.out;

  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const Outcome help = RunVelmora(args, scratch);
    EXPECT_EQ(help.exit, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: velmora " + command)) << help.out;
    EXPECT_NE(help.out.find("--help"), std::string::npos);
  }
}

TEST(CommandTableTest, NoOrAnUnknownCommandIsAnError) {
  Scratch scratch;
  const Outcome none = RunVelmora({}, scratch);
  EXPECT_EQ(none.exit, 2);
  EXPECT_NE(none.err.find("usage: velmora COMMAND"), std::string::npos);

  for (const std::vector<std::string>& args : {std::vector<std::string>{"fly"}, {"pack", "nothing"}}) {
    const Outcome unknown = RunVelmora(args, scratch);
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_NE(unknown.err.find("velmora: unknown command '" + args[0]), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("commands:"), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e
