#pragma once
// The velmora subcommands. Each takes the arguments after its name and returns the exit code.

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

int RunCommand(const Args& args);
int NewCommand(const Args& args);
int TestCommand(const Args& args);
int ServeLoginCommand(const Args& args);
int ServeGameCommand(const Args& args);
int ServeContentCommand(const Args& args);
int ServeStatsCommand(const Args& args);
int PackScriptsCommand(const Args& args);
int PackResCommand(const Args& args);
int PackProtoCommand(const Args& args);
int KeyNewCommand(const Args& args);
int TableBuildCommand(const Args& args);
int TableDumpCommand(const Args& args);
int TraceSummaryCommand(const Args& args);

}  // namespace cli
