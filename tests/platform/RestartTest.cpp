// Restart from the scripts, through the velmora binary: the first run's quit hooks run, then
// the runner starts again with the same arguments, and the second run sees the first's data.

#include <fstream>

#include "PlatformTestSupport.h"

using namespace platformtest;

namespace {

// Has a script restart its own runner and judges the result by the combined standard output. The
// script keeps a run count in runs.txt under the persistent data path, which outlives the restart:
// run 1 asks for the restart, and a later run quits. The test writes a small game folder, packs
// its script, runs the binary once and compares the text.
constexpr const char* kMain = R"(
function Main()
  local path = CS.Engine.Application.persistentDataPath .. "/runs.txt"
  local ok, text = pcall(CS.Utils.FileReadAllText, path)
  local runs = (ok and tonumber(text) or 0) + 1
  CS.Utils.FileWriteAllText(path, tostring(runs))
  print("run " .. runs)
  if runs == 1 then
    CS.GooglePlayGameServicePlugins.Instance:Restart()
  else
    CS.Engine.Application.Quit()
  end
end
function GetContainer() return CS.Engine.SceneObject.Create("Container") end
function MainSaveData() print("save") end
function MainQuit() print("quit") end
)";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(PlatformTest, RestartRunsTheQuitHooksThenStartsTheRunnerAgain) {
  const fs::path game = dir / "game";
  Write(game / "game.json", R"({ "bootScene": "Scene1" })");
  Write(game / "scenes" / "Scene1.json", R"({ "objects": [
    { "name": "Cloud", "components": [ { "type": "GooglePlayGameServicePlugins" } ] },
    { "name": "Main", "components": [ { "type": "Main" } ] } ] })");
  Write(game / "resources" / "Font" / "SourceHanSansCN-Heavy.font", "font bytes");
  Write(game / "scripts" / "main.lua", kMain);
  RunVelmora({"pack", "scripts", (game / "scripts").string(), (game / "packaged").string()});
  const std::string output = RunVelmora({"run", game.string(), "--data", (dir / "data").string(), "--frames",
                                         "20", "--set", "statsServer=http://127.0.0.1:1"});
  // The order is the proof: "save" and "quit" of the first run come before "run 2", so the hooks
  // finish before the new start. If the data had not carried over, the count would read "run 1"
  // again.
  EXPECT_EQ(output, "run 1\nsave\nquit\nrun 2\nsave\nquit\n");
}

}  // namespace
