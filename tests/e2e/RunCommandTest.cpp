// `velmora run` on the built example games and on broken copies of them: the boot through the
// loading scene, stopping after N frames, pacing, stop signals, a replayed pause/resume/quit
// session, script errors at start, the data folder, settings, and bad command lines.

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

const fs::path kExample = VELMORA_EXAMPLE_GAME;
const fs::path kExampleScripts = fs::path(VELMORA_SOURCE_DIR) / "examples/railway/scripts";
const fs::path kMinimal = VELMORA_MINIMAL_GAME;

using testsupport::ChildProcess;
// How long a run in the background may take to print a line, on a loaded machine.
constexpr std::chrono::minutes kPrintWithin(1);

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// User and system time of all the children this process has waited for, in seconds.
double ReapedChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// Whether the scripts' last words are their quit: only the answer to the quit's own cloud save,
// which the platform hands over once the game has stopped, may follow.
bool EndsWithTheQuit(const std::string& out) {
  const std::string quit = "[railway] saving\n[railway] quit\n";
  const size_t at = out.rfind(quit);
  if (at == std::string::npos) return false;
  std::istringstream after(out.substr(at + quit.size()));
  for (std::string line; std::getline(after, line);)
    if (!line.starts_with("[railway] cloud save now: ")) return false;
  return true;
}

class RunCommandTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", "--data", (scratch / "data").string()});
    return RunVelmora(args);
  }

  // A copy of the built example whose scripts are those of the example with `edit` applied,
  // packed by `velmora pack scripts`.
  fs::path BrokenCopy(const std::function<void(const fs::path& scripts)>& edit,
                      const std::vector<std::string>& packOptions = {}) {
    const fs::path game = scratch / "game";
    const fs::path scripts = scratch / "scripts";
    fs::remove_all(game);
    fs::remove_all(scripts);
    fs::copy(kExample, game, fs::copy_options::recursive);
    fs::copy(kExampleScripts, scripts, fs::copy_options::recursive);
    edit(scripts);
    std::vector<std::string> pack{"pack", "scripts", scripts.string(), (game / "packaged").string()};
    pack.insert(pack.end(), packOptions.begin(), packOptions.end());
    const Outcome packed = RunVelmora(pack);
    EXPECT_EQ(packed.exit, 0) << packed.err;
    return game;
  }

  Scratch scratch;
};

TEST_F(RunCommandTest, TheExampleBootsThroughTheLoadingSceneAndQuitsByItself) {
  // A run without a frame limit is paced: the example prints a progress line every two
  // seconds of wall time, the first once two seconds have gone (later on a slow machine, whose
  // boot may take longer: the line then names that later time).
  const Outcome run = Run({kExample.string(), "--log", "i"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(InOrder(run.err, {"[info] loading 25%", "[info] loading 50%", "[info] loading 75%",
                                "[info] loading 100%", "[info] switching to Scene1", "velmora run: "}));
  // The network session runs on the wall clock beside the frames: it may end before or after
  // the first progress line, but always before the example quits.
  for (const char* during : {"[railway] running 00:0", "[railway] network: session done"})
    EXPECT_TRUE(InOrder(run.out, {"[railway] Main() entered", during, "[railway] done, quitting",
                                  "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(Count(run.out, "Main() entered"), 1u);
  EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run.err;

  EXPECT_TRUE(fs::is_directory(scratch / "data")) << "the --data folder is made";

  // Without a game folder the bundled example runs; log switches are off by default.
  const Outcome quiet = Run({"--frames", "120"});
  EXPECT_EQ(quiet.exit, 0) << quiet.err;
  EXPECT_NE(quiet.out.find("Main() entered"), std::string::npos);
  EXPECT_EQ(quiet.err.find("loading"), std::string::npos);
}

TEST_F(RunCommandTest, FramesStopsTheRunAndStillDeliversTheQuit) {
  struct Case {
    const char* frames;
    bool mainEntered;  // the boot takes about 100 frames before Main() runs
  };
  for (const Case c : {Case{"0", false}, Case{"50", false}, Case{"130", true}}) {
    SCOPED_TRACE(c.frames);
    const Outcome run = Run({kExample.string(), "--frames", c.frames});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("velmora run: ") + c.frames + " frames"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Main() entered") != std::string::npos, c.mainEntered) << run.out;
    // The scripts hear the quit only once they have started.
    EXPECT_EQ(EndsWithTheQuit(run.out), c.mainEntered) << run.out;
  }
}

TEST_F(RunCommandTest, AReplayedSessionPausesResumesAndQuitsInOrder) {
  const fs::path input = scratch / "session.txt";
  WriteFile(input,
            "# background, foreground, then quit\n"
            "\n"
            "130 pause\n"
            "140 resume\n"
            "150 quit\n");
  const Outcome run = Run({kExample.string(), "--input", input.string(), "--fast"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.err.find("velmora run: 150 frames"), std::string::npos) << run.err;
  EXPECT_TRUE(InOrder(run.out, {"[railway] Main() entered", "[railway] saving\n[railway] paused\n",
                                "[railway] resumed\n", "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(Count(run.out, "saving"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "paused"), 1u);
  EXPECT_TRUE(EndsWithTheQuit(run.out)) << run.out;
}

TEST_F(RunCommandTest, ScriptErrorsAtStartEndTheRunWithTheScriptsMessage) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> edit;
    std::vector<std::string> messages;
  };
  auto main = [](std::string source) {
    return [source](const fs::path& scripts) { WriteFile(scripts / "main.lua", source); };
  };
  const Case cases[] = {
      {"an error in the entry module",
       main("require 'global'\nlocal rails = nil\nlocal n = rails.count\n"),
       {"main.bytes:3:", "attempt to index a nil value"}},
      {"an error in Main()",
       main("function GetContainer() end\nfunction MainSaveData() print('save hook') end\n"
            "function MainQuit() print('quit hook') end\nfunction Main()\n  error('the rails are "
            "gone')\nend\n"),
       {"main.bytes:5: the rails are gone"}},
      {"an error in a required module",
       [](const fs::path& scripts) {
         WriteFile(scripts / "utils/utils.lua", "local x = 1\nerror('broken helper')\n");
       },
       {"utils.bytes:2: broken helper", "(utils.bytes is ", "scripts/utils/utils.lua)"}},
      {"no GetContainer",
       main("function Main() end\nfunction MainQuit() print('quit hook') end\n"),
       {"GetContainer"}},
      {"an error in GetContainer",
       main("function Main() end\nfunction GetContainer()\n  error('no container')\nend\n"),
       {"main.bytes:3: no container"}},
      {"no entry module",
       [](const fs::path& scripts) { fs::remove(scripts / "main.lua"); },
       {"module 'main' not found", "bundle l_main, asset main.bytes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path game = BrokenCopy(c.edit);
    const Outcome run = Run({game.string(), "--fast"});
    EXPECT_EQ(run.exit, 1);
    std::vector<std::string> expected{"velmora run: the game failed to start: "};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_TRUE(InOrder(run.err, expected));
    EXPECT_EQ(run.out.find("hook"), std::string::npos) << "no hook runs after a failed start:\n" << run.out;
  }
}

// A hook that fails every frame prints its error once, tagged, with the number of repeats,
// and the run fails, so that a CI run of game scripts notices.
TEST_F(RunCommandTest, ScriptErrorsAfterTheStartAreReportedOnceAndFailTheRun) {
  const fs::path game = BrokenCopy([](const fs::path& scripts) {
    std::string main = ReadFile(scripts / "main.lua");
    WriteFile(scripts / "main.lua", main + "\nfunction MainUpdate() error('signal at danger') end\n");
  });
  const Outcome run = Run({game.string(), "--frames", "150"});
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(Count(run.err, "signal at danger"), 1u) << run.err;
  const std::vector<std::string> lines = {"[error] script error: main.bytes:",
                                          "signal at danger",
                                          "stack traceback:",
                                          "[error] the script error above repeated ",
                                          "velmora run: 150 frames",
                                          "velmora run: the scripts reported "};
  EXPECT_TRUE(InOrder(run.err, lines)) << run.err;
}

TEST_F(RunCommandTest, AMissingMainSceneFailsTheRunNamingIt) {
  const fs::path game = BrokenCopy([](const fs::path&) {});
  fs::remove(game / "scenes/Scene1.json");
  const Outcome run = Run({game.string(), "--frames", "1000"});
  EXPECT_EQ(run.exit, 1);
  EXPECT_TRUE(InOrder(run.err, {"velmora run: the game failed to start: scene 'Scene1' not found ("}))
      << run.err;
}

// Each switch shows: the run names the switches it turned on, and debug lines (the game
// connection's, here) go out at the information level.
TEST_F(RunCommandTest, LogSwitchesAreNamedAndLinesTaggedByLevel) {
  const Outcome plain = Run({});
  EXPECT_EQ(plain.exit, 0) << plain.err;
  EXPECT_EQ(plain.err.find("log switches"), std::string::npos);
  EXPECT_EQ(plain.err.find("[debug]"), std::string::npos);
  const Outcome debug = Run({"--log", "d"});
  EXPECT_EQ(debug.exit, 0) << debug.err;
  EXPECT_TRUE(InOrder(debug.err, {"velmora run: log switches on: debug\n", "[info] _OnConnect"}))
      << debug.err;
  EXPECT_EQ(debug.err.find("[debug] _OnConnect"), std::string::npos);
  const Outcome both = Run({"--log", "e,w", "--frames", "5"});
  EXPECT_TRUE(InOrder(both.err, {"velmora run: log switches on: warning, error\n"})) << both.err;
}

TEST_F(RunCommandTest, BundleOffsetsFollowIsABEncrypt) {
  const fs::path game = BrokenCopy([](const fs::path&) {}, {"--no-offset"});
  const Outcome plain = Run({game.string(), "--set", "isABEncrypt=false", "--frames", "130"});
  EXPECT_EQ(plain.exit, 0) << plain.err;
  EXPECT_NE(plain.out.find("Main() entered"), std::string::npos);

  // Bundles without leading bytes do not open at their rule offsets (except where the rule
  // happens to give 0), so the entry cannot find its modules.
  const Outcome offset = Run({game.string(), "--frames", "130"});
  EXPECT_EQ(offset.exit, 1);
  EXPECT_TRUE(InOrder(offset.err, {"cannot open the content bundle",
                                   "velmora run: the game failed to start: ", "not found"}));
}

TEST_F(RunCommandTest, BadCommandLinesAreRefusedWithAClearMessage) {
  const fs::path badInput = scratch / "bad-input.txt";
  WriteFile(badInput, "10 pause\n11 jump\n");
  fs::create_directories(scratch / "empty");
  const std::string game = kExample.string();
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, 2, "velmora run: unknown option --bogus"},
      {{game, "extra"}, 2, "velmora run: unexpected argument extra"},
      {{game, "--frames"}, 2, "velmora run: --frames needs a value"},
      {{game, "--realtime=yes"}, 2, "velmora run: --realtime takes no value"},
      {{(scratch / "nowhere").string()}, 1, "game folder '" + (scratch / "nowhere").string() + "' not found"},
      {{(scratch / "empty").string()}, 1, "is not a game folder: it has no scenes/ folder"},
      {{game, "--frames", "ten"}, 2, "--frames must be a whole number >= 0, not 'ten'"},
      {{game, "--fps", "0"}, 2, "--fps must be at least 1"},
      {{game, "--fast", "--realtime"}, 2, "--fast and --realtime exclude each other"},
      {{game, "--watch", "--frames", "5"},
       2,
       "--watch needs a paced run: leave out --fast, or add --realtime"},
      {{game, "--watch", "--fast"}, 2, "--watch needs a paced run"},
      {{game, "--log", "i,x"}, 2, "--log takes i, d, w and e separated by commas, not 'x'"},
      {{game, "--fram", "3"}, 2, "unknown option --fram (did you mean --frames?)"},
      {{game, "--set", "noSuchSetting=1"}, 2, "unknown setting 'noSuchSetting'"},
      {{game, "--set", "isABEncrpyt=false"}, 2, "unknown setting 'isABEncrpyt' (did you mean isABEncrypt?)"},
      {{game, "--set", "gameid=three"}, 2, "--set gameid expects a whole number, not 'three'"},
      {{game, "--input", (scratch / "missing.txt").string()},
       1,
       "input timeline " + (scratch / "missing.txt").string() + ": No such file or directory"},
      {{game, "--input", scratch.path().string()},
       1,
       "input timeline " + scratch.path().string() + ": Is a directory"},
      {{game, "--input", badInput.string()},
       1,
       "input timeline " + badInput.string() + ": line 2: unknown event 'jump'"},
      {{game, "--data", badInput.string()}, 1, "cannot make the data folder " + badInput.string()},
  };
  for (const auto& c : cases) {
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.exit, c.exit) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Main() entered"), std::string::npos);
  }
}

// A sound a script asks for that is not there names the script line that asked for it.
TEST_F(RunCommandTest, AMissingSoundNamesTheScriptLineThatAskedForIt) {
  size_t askingLine = 0;
  const fs::path game = BrokenCopy([&askingLine](const fs::path& scripts) {
    const std::string main = ReadFile(scripts / "main.lua");
    const std::string ask =
        "\nlocal update, asked = MainUpdate, false\n"
        "function MainUpdate()\n"
        "  update()\n"
        "  local audio = CS.AudioManager.Instance\n"
        "  if not asked and Game.ready and audio ~= nil then\n"
        "    asked = true\n"
        "    audio:PlaySound(\"clik\", 1)\n"
        "  end\n"
        "end\n";
    askingLine = static_cast<size_t>(std::count(main.begin(), main.end(), '\n')) + 8;
    WriteFile(scripts / "main.lua", main + ask);
  });
  const Outcome run = Run({game.string(), "--fast"});
  const std::string line =
      "[error] AudioManager.PlaySound(\"clik\") at main.bytes:" + std::to_string(askingLine) + " (" +
      (scratch / "scripts/main.lua").string() + "): no sound bank ";
  EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
}

// A setting whose value cannot work is refused when it is set, naming the form it needs;
// values of the right form are taken.
TEST_F(RunCommandTest, SettingsAreCheckedAgainstTheirFormWhenSet) {
  const std::pair<std::string, std::string> refused[] = {
      {"contentUrl=localhost:8000", "--set contentUrl expects http://HOST:PORT, not 'localhost:8000'"},
      {"contentUrl=http://", "--set contentUrl expects http://HOST:PORT, not 'http://'"},
      {"statsServer=http://127.0.0.1:99999", "--set statsServer expects http://HOST:PORT"},
      {"loginServer=nohost", "--set loginServer expects HOST:PORT, not 'nohost'"},
      {"loginServer=:8000", "--set loginServer expects HOST:PORT, not ':8000'"},
      {"loginServer=bad_host:80", "--set loginServer expects HOST:PORT"},
      {"adFill=maybe", "--set adFill expects ok|fail[,ok|fail...], not 'maybe'"},
      {"adFill=ok,,fail", "--set adFill expects ok|fail[,ok|fail...]"},
      {"adDuration=-1", "--set adDuration expects seconds, not '-1'"},
      {"analyticsDelay=soon", "--set analyticsDelay expects seconds, not 'soon'"},
      {"analyticsReady=ready", "--set analyticsReady expects ok|missing|disabled|update|unavailable"},
      {"signIn=yes", "--set signIn expects ok|failed|canceled, not 'yes'"},
      {"savedGamePicker=first|none", "--set savedGamePicker expects first|none"},
  };
  for (const auto& [assignment, message] : refused) {
    SCOPED_TRACE(assignment);
    const Outcome run = Run({kMinimal.string(), "--set", assignment, "--frames", "1"});
    EXPECT_EQ(run.exit, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  const Outcome run =
      Run({kMinimal.string(), "--frames", "1", "--set", "contentUrl=https://cdn.example:443/game", "--set",
           "loginServer=[::1]:9000", "--set", "statsServer=http://127.0.0.1:8080", "--set", "adFill=ok,fail",
           "--set", "adDuration=0.5", "--set", "signIn=canceled"});
  EXPECT_EQ(run.exit, 0) << run.err;
}

// A copy of the minimal game with its main.lua replaced, packed.
fs::path MinimalWith(const Scratch& scratch, const std::string& main) {
  const fs::path game = scratch / "minimal";
  fs::remove_all(game);
  fs::copy(kMinimal, game, fs::copy_options::recursive);
  WriteFile(scratch / "minimal-scripts/main.lua", main);
  const Outcome packed =
      RunVelmora({"pack", "scripts", (scratch / "minimal-scripts").string(), (game / "packaged").string()});
  EXPECT_EQ(packed.exit, 0) << packed.err;
  return game;
}

const char* kNeverQuits =
    "function Main() end\nfunction GetContainer() return CS.Engine.SceneObject.Create('C') end\n"
    "function MainUpdate() end\nfunction MainPause(p) end\nfunction MainClick() end\n"
    "function MainSaveData() print('save hook') end\nfunction MainQuit() print('quit hook') end\n";

TEST_F(RunCommandTest, TheMinimalGamePrintsAndQuitsByItself) {
  const Outcome run = Run({kMinimal.string()});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "hello from the minimal game\nsaving\nbye after 3 frames\n");
  EXPECT_NE(run.err.find("velmora run: "), std::string::npos);
}

TEST_F(RunCommandTest, PacedRunsFollowTheWallClockAndIdle) {
  // 110 frames at 60 per second take at least 1.8 s of wall time when paced; measured with the
  // child's CPU time, an idling game uses a small part of one core.
  const fs::path game = MinimalWith(scratch, kNeverQuits);
  // The children's CPU time counts every child this process has reaped (earlier tests' runs,
  // the packing above): only what this run adds to it is the run's.
  const double cpuBefore = ReapedChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const Outcome paced = Run({game.string(), "--realtime", "--frames", "110"});
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = ReapedChildrenCpuSeconds() - cpuBefore;
  EXPECT_EQ(paced.exit, 0) << paced.err;
  EXPECT_GE(wall, 110.0 / 60 - 0.05);
  EXPECT_LT(cpu, wall) << "the run used a whole core";
  EXPECT_TRUE(paced.out.ends_with("save hook\nquit hook\n")) << paced.out;
}

TEST_F(RunCommandTest, AStopSignalQuitsTheGameInOrderAndASecondEndsItAtOnce) {
  const fs::path game = MinimalWith(scratch, kNeverQuits);
  for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    ChildProcess child(
        {VELMORA_BINARY, "run", game.string(), "--data", (scratch / "data").string(), "--log", "i"},
        ChildProcess::Streams::Apart);
    ASSERT_TRUE(child.WaitFor("switching to Scene1", ChildProcess::Stream::Err, kPrintWithin));
    child.Signal(signal);
    const Outcome run = child.Finish();
    EXPECT_EQ(run.exit, 128 + signal) << run.err;
    EXPECT_EQ(run.out, "save hook\nquit hook\n");
    EXPECT_NE(run.err.find(std::string(" frames, stopped by ") + name), std::string::npos) << run.err;
  }

#if !defined(__SANITIZE_THREAD__)  // it holds a signal back until the thread calls into libc
  // A quit hook that never returns: the first signal starts the quit, the second ends it.
  const fs::path stuck = MinimalWith(
      scratch, std::string(kNeverQuits) +
                   "function MainQuit() CS.Engine.Log.Warning('quit hook started') while true do end end\n");
  ChildProcess child(
      {VELMORA_BINARY, "run", stuck.string(), "--data", (scratch / "data").string(), "--log", "i"},
      ChildProcess::Streams::Apart);
  ASSERT_TRUE(child.WaitFor("switching to Scene1", ChildProcess::Stream::Err, kPrintWithin));
  child.Signal(SIGTERM);
  ASSERT_TRUE(child.WaitFor("quit hook started", ChildProcess::Stream::Err, kPrintWithin));
  child.Signal(SIGTERM);
  const Outcome run = child.Finish();
  EXPECT_EQ(run.exit, 143);
  EXPECT_EQ(run.err.find(" frames"), std::string::npos) << "no summary after the second signal";
#endif
}

TEST_F(RunCommandTest, TheDefaultDataFolderIsNamedAfterTheGame) {
  // Two games in folders both named "game", and one that names itself in game.json.
  for (const char* parent : {"a", "b", "named"}) {
    fs::create_directories(scratch / parent);
    fs::copy(kMinimal, scratch / parent / "game", fs::copy_options::recursive);
  }
  WriteFile(scratch / "a/game/game.json", "{}");
  WriteFile(scratch / "b/game/game.json", "{}");
  WriteFile(scratch / "named/game/game.json", "{\"name\": \"my game/1\"}");
  const fs::path home = scratch / "xdg";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  for (const char* parent : {"a", "b", "named"}) {
    const Outcome run = RunVelmora({"run", (scratch / parent / "game").string(), "--fast"});
    EXPECT_EQ(run.exit, 0) << run.err;
  }
  ::unsetenv("XDG_DATA_HOME");
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(home / "velmora"))
    folders.push_back(entry.path().filename());
  std::sort(folders.begin(), folders.end());
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_TRUE(folders[0].starts_with("game-") && folders[1].starts_with("game-") && folders[0] != folders[1]);
  EXPECT_EQ(folders[2], "my_game_1");
}

TEST_F(RunCommandTest, ListSettingsNamesEverySettingWithItsTypeAndDefault) {
  const Outcome list = RunVelmora({"run", "--list-settings"});
  ASSERT_EQ(list.exit, 0) << list.err;
  for (const char* line :
       {"gameVersionCode             integer", "isABEncrypt                 true|false",
        "gameResPath                 path", "gameDataAssetManifestPath   path",
        "contentUrl                  http://HOST:PORT", "loginServer                 HOST:PORT",
        "internetReachability        NotReachable|ViaCarrier|ViaLocalArea"})
    EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;
  EXPECT_NE(list.out.find("21\n"), std::string::npos);
  // Every column is apart from the next one, the longest entries included.
  EXPECT_NE(list.out.find("NotReachable|ViaCarrier|ViaLocalArea    ViaLocalArea\n"), std::string::npos)
      << list.out;
  const Outcome help = RunVelmora({"run", "--help"});
  EXPECT_EQ(help.out.find("(repeatable) (repeatable)"), std::string::npos) << help.out;

  // Every listed name is accepted by --set; a path setting reaches the scripts.
  const fs::path game = MinimalWith(scratch, std::string(kNeverQuits) +
                                                 "function Main() print(CS.CommonConfigs.gameResPath) "
                                                 "print(CS.CommonConfigs.gameDataDirectory) end\n");
  const Outcome run =
      Run({game.string(), "--fast", "--frames", "120", "--set", "gameResPath=/elsewhere/Res"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("/elsewhere/Res\n"), std::string::npos) << run.out;
  // The paths not set still lie in the game's folders.
  EXPECT_NE(run.out.find((scratch / "data/StreamingAssets\n").string()), std::string::npos) << run.out;
}

TEST_F(RunCommandTest, BrokenGameFilesAreNamedWithTheFieldAndTheReason) {
  struct Case {
    const char* file;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"scenes/Boot.json",
       R"({ "objects": [ { "name": "Log", "components": [ { "type": "LifecycleLog", "fields": { "frames": "three" } } ] } ] })",
       "scenes/Boot.json: object 'Log', component LifecycleLog: field \"frames\": type must be number, but "
       "is string"},
      {"game.json", R"({ "bootScene": 5 })", "game.json: \"bootScene\" must be a string"},
      {"game.json", R"({ "layers": ["Default", 3] })", "game.json: \"layers\" must be an array of strings"},
      {"game.json", R"({ "name": ["x"] })", "game.json: \"name\" must be a string"},
      {"game.json", "{ \"name\": ",
       "game.json:1:11: not valid JSON: unexpected end of input; expected '[', '{', or a literal"},
      {"game.json", "[1]", "game.json: must be a JSON object"},
      {"scenes/Boot.json", "{ \"objects\": [\n  { \"name\": \"Log\"\n    \"active\": true } ] }",
       "scenes/Boot.json:3:12: not valid JSON: unexpected string literal; expected '}'"},
      {"game.json", R"({ "extraInitBundles": "l_ui_helper" })",
       "game.json: \"extraInitBundles\" must be an array of bundle keys such as \"l_ui_helper\""},
      {"game.json", R"({ "extraInitBundles": ["l_ok", "ui/Helper"] })",
       "game.json: \"extraInitBundles\" lists bundle keys, not module names: the module ui/Helper is in the "
       "bundle \"l_ui_helper\""},
      {"game.json", R"({ "contentKeys": "content.pub" })",
       "game.json: \"contentKeys\" must be an array of strings"},
      // A key the game cannot read stops it rather than let it take unsigned content.
      {"game.json", R"({ "contentKeys": ["content.pub"] })", "game.json: contentKeys: "},
      {"game.json", R"({ "contentKeys": ["scenes/Boot.json"] })", "game.json: contentKeys: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path game = scratch / "broken";
    fs::remove_all(game);
    fs::copy(kMinimal, game, fs::copy_options::recursive);
    WriteFile(game / c.file, c.text);
    const Outcome run = Run({game.string(), "--fast"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find((game / c.message).string()), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace e2e
