// `velmora run` on the built example game and on broken copies of it: the boot through the
// loading scene, stopping after N frames, a replayed pause/resume/quit session, script errors
// at start, and bad command lines.

#include "VelmoraProcess.h"

namespace e2e {
namespace {

const fs::path kExample = VELMORA_EXAMPLE_GAME;
const fs::path kExampleScripts = fs::path(VELMORA_SOURCE_DIR) / "examples/railway/scripts";

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

class RunCommandTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", "--data", (scratch / "data").string()});
    return RunVelmora(args, scratch);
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
    const Outcome packed = RunVelmora(pack, scratch);
    EXPECT_EQ(packed.exit, 0) << packed.err;
    return game;
  }

  Scratch scratch;
};

TEST_F(RunCommandTest, TheExampleBootsThroughTheLoadingSceneAndQuitsByItself) {
  const Outcome run = Run({kExample.string(), "--log", "i"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(InOrder(run.err, {"[info] loading 25%", "[info] loading 50%", "[info] loading 75%",
                                "[info] loading 100%", "[info] switching to Scene1", "velmora run: "}));
  EXPECT_TRUE(InOrder(
      run.out, {"[railway] Main() entered", "[railway] frame ", "[railway] saving\n[railway] quit\n"}));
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
    EXPECT_EQ(run.out.ends_with("[railway] saving\n[railway] quit\n"), c.mainEntered) << run.out;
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
  const Outcome run = Run({kExample.string(), "--input", input.string()});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.err.find("velmora run: 150 frames"), std::string::npos) << run.err;
  EXPECT_TRUE(InOrder(run.out, {"[railway] Main() entered", "[railway] saving\n[railway] paused\n",
                                "[railway] resumed\n", "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(Count(run.out, "saving"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "paused"), 1u);
  EXPECT_TRUE(run.out.ends_with("[railway] resumed\n[railway] saving\n[railway] quit\n")) << run.out;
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
      {"a syntax error", main("function Main() end end\n"), {"main.bytes:1:", "near 'end'"}},
      {"an error in Main()",
       main("function GetContainer() end\nfunction MainSaveData() print('save hook') end\n"
            "function MainQuit() print('quit hook') end\nfunction Main()\n  error('the rails are "
            "gone')\nend\n"),
       {"main.bytes:5: the rails are gone"}},
      {"an error in a required module",
       [](const fs::path& scripts) {
         WriteFile(scripts / "utils/utils.lua", "local x = 1\nerror('broken helper')\n");
       },
       {"utils.bytes:2: broken helper"}},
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
    const Outcome run = Run({game.string()});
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
// connection's, here) carry their own tag.
TEST_F(RunCommandTest, LogSwitchesAreNamedAndLinesTaggedByLevel) {
  const Outcome plain = Run({});
  EXPECT_EQ(plain.exit, 0) << plain.err;
  EXPECT_EQ(plain.err.find("log switches"), std::string::npos);
  EXPECT_EQ(plain.err.find("[debug]"), std::string::npos);
  const Outcome debug = Run({"--log", "d"});
  EXPECT_EQ(debug.exit, 0) << debug.err;
  EXPECT_TRUE(InOrder(debug.err, {"velmora run: log switches on: debug\n", "[debug] _OnConnect"}))
      << debug.err;
  EXPECT_EQ(debug.err.find("[info] _OnConnect"), std::string::npos);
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
      {{game, "--frames", "ten"}, 1, "--frames must be a whole number >= 0, not 'ten'"},
      {{game, "--fps", "0"}, 1, "--fps must be at least 1"},
      {{game, "--log", "i,x"}, 1, "--log takes i, d, w and e separated by commas, not 'x'"},
      {{game, "--set", "noSuchSetting=1"}, 1, "unknown setting 'noSuchSetting'"},
      {{game, "--input", (scratch / "missing.txt").string()},
       1,
       "input timeline '" + (scratch / "missing.txt").string() + "' not found"},
      {{game, "--input", badInput.string()}, 1, "input timeline line 2: unknown event 'jump'"},
  };
  for (const auto& c : cases) {
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.exit, c.exit) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Main() entered"), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e
