// A cloud save made by the quit save hook, through the velmora binary: however the run ends
// (its frame limit, the game's own quit, a replayed quit), the save is in the cloud database
// when the process has exited. A cloud database another process keeps locked does not stop
// the game.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "PlatformTestSupport.h"
#include "sdk/Sqlite.h"

using namespace platformtest;

namespace {

// Signs in at once; saves the text named by the file "value" in the data folder when quitting;
// quits by itself after `quitAfter` frames when that file says so.
constexpr const char* kMain = R"(
local frames = 0
local function DataFile(name)
  return CS.Engine.Application.persistentDataPath .. "/" .. name
end
function Main() CS.GooglePlayGameServicePlugins.Instance:SignIn() end
function GetContainer() return CS.Engine.SceneObject.Create("Container") end
function MainUpdate()
  frames = frames + 1
  local ok, quitAfter = pcall(CS.Utils.FileReadAllText, DataFile("quitAfter"))
  if ok and frames == tonumber(quitAfter) then CS.Engine.Application.Quit() end
end
function MainSaveData()
  CS.GooglePlayGameServicePlugins.Instance:SaveGame(CS.Utils.FileReadAllText(DataFile("value")))
end
)";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string CloudSave(const fs::path& database) {
  sdk::SqliteDb db(database.string());
  auto select = db.Prepare("SELECT data FROM saved_games WHERE name = 'traindb'");
  if (!select.Step()) return "(none)";
  const auto bytes = select.Bytes(0);
  return std::string(bytes.begin(), bytes.end());
}

fs::path CloudGame(const fs::path& dir) {
  const fs::path game = dir / "game";
  Write(game / "game.json", R"({ "bootScene": "Scene1" })");
  Write(game / "scenes" / "Scene1.json", R"({ "objects": [
    { "name": "Cloud", "components": [ { "type": "GooglePlayGameServicePlugins" } ] },
    { "name": "Main", "components": [ { "type": "Main" } ] } ] })");
  Write(game / "resources" / "Font" / "SourceHanSansCN-Heavy.font", "font bytes");
  Write(game / "scripts" / "main.lua", kMain);
  RunVelmora({"pack", "scripts", (game / "scripts").string(), (game / "packaged").string()});
  return game;
}

TEST_F(PlatformTest, TheQuitSaveHooksCloudSaveIsWrittenHoweverTheRunEnds) {
  const fs::path game = CloudGame(dir);
  Write(dir / "quit.txt", "90 quit\n");

  struct Way {
    const char* name;
    std::vector<std::string> options;
    std::string quitAfter;
  };
  const Way ways[] = {
      {"frame limit", {"--frames", "90"}, ""},
      {"the game's own quit", {}, "90"},
      {"a replayed quit", {"--input", (dir / "quit.txt").string()}, ""},
  };
  const fs::path data = dir / "data";
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Write(data / "value", std::string("saved at the end of ") + way.name);
    Write(data / "quitAfter", way.quitAfter);
    // Paced, so that the saved game has long been opened in the background when the run ends;
    // a run on a machine so loaded that it was not yet open proves nothing, and is made again.
    std::vector<std::string> args{"run",         game.string(), "--data",
                                  data.string(), "--realtime",  "--log",
                                  "d",           "--set",       "statsServer=http://127.0.0.1:1"};
    args.insert(args.end(), way.options.begin(), way.options.end());
    std::string output;
    int code = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
      output = RunVelmora(args, &code, true);
      if (output.find("No opened saved game selected.") == std::string::npos) break;
    }
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("Write status was: Success"), std::string::npos) << output;
    EXPECT_EQ(CloudSave(data / "cloud_saves.db"), std::string("saved at the end of ") + way.name) << output;
  }
}

TEST_F(PlatformTest, ACloudDatabaseLockedByAnotherProcessDoesNotStopTheGame) {
  const fs::path game = CloudGame(dir);
  const fs::path data = dir / "data";
  const fs::path database = data / "cloud_saves.db";
  Write(data / "value", "never written");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {  // holds an exclusive lock until killed
    sdk::SqliteDb db(database.string());
    db.Exec("PRAGMA locking_mode = EXCLUSIVE");
    db.Exec("BEGIN EXCLUSIVE");
    db.Exec("CREATE TABLE held (x)");
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  int code = -1;
  const std::string output = RunVelmora({"run", game.string(), "--data", data.string(), "--frames", "30",
                                         "--log", "w", "--set", "statsServer=http://127.0.0.1:1"},
                                        &code, true);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("cloud saves: " + database.string() + " is locked by another program"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("velmora run: 30 frames"), std::string::npos) << output;
}

}  // namespace
