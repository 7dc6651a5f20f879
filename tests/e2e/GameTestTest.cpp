// What decides a run's outcome (--strict, timeline waits and expectations, captures), `velmora
// test` on a small tests/ folder, and the deterministic unpaced run: the same log, capture and
// sound whatever else the machine is doing.

#include <atomic>
#include <regex>
#include <thread>

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

const fs::path kExample = VELMORA_EXAMPLE_GAME;

// Every test works in its own scratch folder, since gtest builds a new fixture object for each
// one. Tests that play the example unchanged go through Run, while those that edit a game copy it
// to scratch / "game" first and call RunVelmora themselves, so the shared example folder is not
// written to by the test code.
class GameTestTest : public ::testing::Test {
 protected:
  // Takes the arguments by value, so putting the command, game and data folder in front leaves the
  // caller's list alone.
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", kExample.string(), "--data", (scratch / "data").string()});
    // Whatever an earlier run of the same test stored is removed, so two runs in a row start
    // alike. Captures and sound must therefore go elsewhere in scratch, not under data, if they
    // are to be compared afterwards.
    fs::remove_all(scratch / "data");
    return RunVelmora(args);
  }
  // Writes the text to a file of its own and returns the path for `--input`. The case tables below
  // call this while they are being built, before any run, so the files of several cases have to
  // exist side by side.
  std::string Timeline(const std::string& text) {
    const fs::path file = scratch / ("timeline-" + std::to_string(++timelines) + ".txt");
    WriteFile(file, text);
    return file.string();
  }

  Scratch scratch;
  // Raised before use, so the first file is timeline-1.txt; a repeated number would overwrite an
  // earlier timeline.
  int timelines = 0;
};

TEST_F(GameTestTest, AStrictRunFailsOnWhatIsOtherwiseAWarning) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string warning;  // in both runs
    std::string failure;  // the strict run's summary line
  };
  const Case cases[] = {
      {"a host error line",
       {"--frames", "150", "--log", "e", "--set", "contentUrl=http://127.0.0.1:1"},
       "[error] update of res_version failed",
       "velmora run: [error] update of res_version failed"},
      {"a click on a button that is not shown",
       {"--frames", "140", "--input", Timeline("# no such panel\n130 click Nowhere/button\n")},
       "[warning] input timeline line 2: no button Nowhere/button in the shown windows",
       "velmora run: input timeline line 2: no button Nowhere/button in the shown windows (not applied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome lenient = Run(c.args);
    EXPECT_EQ(lenient.exit, 0) << lenient.err;
    EXPECT_NE(lenient.err.find(c.warning), std::string::npos) << lenient.err;
    // The table is const, and the strict run must differ from the lenient one by this single
    // option.
    auto args = c.args;
    args.push_back("--strict");
    const Outcome strict = Run(args);
    EXPECT_EQ(strict.exit, 1) << strict.err;
    EXPECT_TRUE(
        InOrder(strict.err, {"velmora run: ", " frames\n", c.failure, "\nvelmora run: 1 failure (strict)\n"}))
        << strict.err;
  }
}

TEST_F(GameTestTest, AnUnknownSceneKeyIsAWarningWithItsPlaceThatAStrictRunFailsOn) {
  const fs::path game = scratch / "game";
  fs::copy(kExample, game, fs::copy_options::recursive);
  std::string boot = ReadFile(game / "scenes/Boot.json");
  const std::string named = "{ \"name\": \"LoadingFigure\"";
  // Without this check a renamed object would give npos to replace below, which throws
  // out_of_range instead of showing the scene text.
  ASSERT_NE(boot.find(named), std::string::npos) << boot;
  // Puts the misspelled key right after the name, inside the same object, so the JSON stays valid
  // and the key is the only thing wrong.
  boot.replace(boot.find(named), named.size(), named + ", \"activ\": false");
  WriteFile(game / "scenes/Boot.json", boot);
  const std::string warning =
      game.string() + "/scenes/Boot.json: objects[1]: unknown key \"activ\" (did you mean \"active\"?)";
  for (const bool strict : {false, true}) {
    // Run would play the unedited example, so the arguments for the edited copy are spelled out
    // here.
    std::vector<std::string> args{"run",      game.string(), "--data", (scratch / "data").string(),
                                  "--frames", "20"};
    if (strict) args.push_back("--strict");
    const Outcome run = RunVelmora(args);
    EXPECT_EQ(run.exit, strict ? 1 : 0) << run.err;
    EXPECT_NE(run.err.find("[warning] " + warning + "\n"), std::string::npos) << run.err;
    // The summary line must be there in the strict run and absent in the lenient one, hence the
    // comparison with the flag itself.
    EXPECT_EQ(run.err.find("velmora run: " + warning + "\n") != std::string::npos, strict) << run.err;
  }
}

TEST_F(GameTestTest, WaitsExpectationsAndCapturesFailEveryRunThatMissesThem) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Searched for with a newline behind it, so the text must reach the end of its line.
    std::string failure;
  };
  const Case cases[] = {
      {"a wait that runs out",
       {"--fast", "--input", Timeline("wait \"never printed\" 20\n1 click A/b\n")},
       "velmora run: input timeline line 1: \"never printed\" did not appear within 20 frames"},
      {"an expectation not met",
       {"--frames", "130", "--input", Timeline("\nexpect \"Main() entered\"\nexpect \"never printed\"\n")},
       "velmora run: input timeline line 3: \"never printed\" never appeared"},
      {"a capture frame never reached",
       {"--frames", "5", "--capture", "9=" + (scratch / "never.png").string()},
       "velmora run: frame 9 was never reached; " + (scratch / "never.png").string() + " not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool strict : {false, true}) {
      auto args = c.args;
      if (strict) args.push_back("--strict");
      const Outcome run = Run(args);
      EXPECT_EQ(run.exit, 1) << run.err;
      EXPECT_NE(run.err.find(c.failure + "\n"), std::string::npos) << run.err;
      // Only the first case's failure contains "within", so only there must an [error] line appear
      // in the log; the other two must have none.
      EXPECT_EQ(run.err.find("[error] input timeline") != std::string::npos,
                c.failure.find("within") != std::string::npos)
          << "a wait that runs out says so when it happens";
    }
  }
  // The waits of the example's own timeline hold on a ready game.
  const Outcome met = Run({"--fast", "--strict", "--input", (kExample / "tests/tap-and-pan.txt").string()});
  EXPECT_EQ(met.exit, 0) << met.err;
  EXPECT_TRUE(InOrder(met.out, {"[railway] tapped Central\n", "[railway] camera panned to x -4.0\n"}))
      << met.out;
}

TEST_F(GameTestTest, VelmoraTestComparesCapturesUpdatesThemAndWritesJunit) {
  const fs::path game = scratch / "game";
  fs::copy(kExample, game, fs::copy_options::recursive);
  // The example's own tests would change the counts checked below, so the folder starts with just
  // the three written here.
  fs::remove_all(game / "tests");
  WriteFile(game / "tests/boots.txt", "expect \"Main() entered\"\n");
  WriteFile(game / "tests/broken.txt", "# fails\nexpect \"never printed\"\n");
  WriteFile(game / "tests/map.txt", "wait \"game messages ready\" 900\n");
  WriteFile(game / "tests/map.args", "# the map, small\n--screen 160x90 --capture 150=map.png\n");
  const fs::path junit = scratch / "results.xml";

  const Outcome first = RunVelmora({"test", game.string(), "--junit", junit.string()});
  EXPECT_EQ(first.exit, 1) << first.out << first.err;
  // One failure does not stop the rest: map is still played after broken fails.
  EXPECT_TRUE(InOrder(
      first.out, {"pass boots\n", "FAIL broken\n", "  velmora run exited 1\n",
                  "  input timeline line 2: \"never printed\" never appeared\n", "FAIL map\n",
                  "  map.png: no expected image; velmora test --update writes it\n", "1 passed, 2 failed\n"}))
      << first.out;
  const std::string xml = ReadFile(junit);
  EXPECT_NE(xml.find("<testsuite name=\"railway\" tests=\"3\" failures=\"2\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<testcase classname=\"railway\" name=\"boots\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<failure message=\"map.png: no expected image;"), std::string::npos) << xml;
  EXPECT_NE(xml.find("input timeline line 2: &quot;never printed&quot; never appeared"), std::string::npos)
      << xml;

  // With the failing test gone, the update can exit 0 and the following run can reach "2 passed, 0
  // failed".
  fs::remove(game / "tests/broken.txt");
  const Outcome update = RunVelmora({"test", game.string(), "--update"});
  EXPECT_EQ(update.exit, 0) << update.out << update.err;
  ASSERT_TRUE(fs::exists(game / "tests/map.png"));
  const Outcome again = RunVelmora({"test", game.string()});
  EXPECT_EQ(again.exit, 0) << again.out;
  EXPECT_TRUE(again.out.ends_with("2 passed, 0 failed\n")) << again.out;

  // The same frame by night is another picture.
  WriteFile(game / "tests/map.args", "--screen 160x90 --capture 150=map.png --set timeOfDay=night\n");
  const Outcome night = RunVelmora({"test", game.string()});
  EXPECT_EQ(night.exit, 1) << night.out;
  // The total is the whole picture: 160 x 90 = 14400 pixels. The number that differ is left open.
  EXPECT_TRUE(std::regex_search(
      night.out, std::regex("  map.png: [0-9]+ of 14400 pixels differ \\(see map.diff.png\\)\n")))
      << night.out;
  EXPECT_TRUE(fs::exists(game / "tests/map.actual.png"));
  EXPECT_TRUE(fs::exists(game / "tests/map.diff.png"));
  // A tolerance wide enough lets it pass.
  WriteFile(game / "tests/map.args",
            "--screen 160x90 --capture 150=map.png --set timeOfDay=night --tolerance 255,0\n");
  EXPECT_EQ(RunVelmora({"test", game.string()}).exit, 0);
}

// The log without what the wall clock decides: the ports the system picked and the dates.
std::string WithoutWallClock(const std::string& log) {
  std::string text = std::regex_replace(log, std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
  text =
      std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"), "DATE");
  text = std::regex_replace(text, std::regex("\"event_time\":[0-9]+"), "\"event_time\":T");
  // The login server notices the scripts dropping its connection on its own thread, at a
  // moment of its own (see docs/ARCHITECTURE.md, Deterministic runs).
  return std::regex_replace(text, std::regex("\\[info\\] \\[login #1\\] connection closed\n"), "");
}

TEST_F(GameTestTest, TwoUnpacedRunsBesideBusyLoopsGiveTheSameLogCaptureAndSound) {
  std::atomic<bool> busy{true};
  std::vector<std::jthread> loops;
  // hardware_concurrency may return 0 when the count is unknown; two loops run even then.
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    loops.emplace_back([&busy] {
      // Relaxed order is enough, as the flag hands over no other data.
      while (busy.load(std::memory_order_relaxed)) {
      }
    });
  std::vector<Outcome> runs;
  for (const char* name : {"a", "b"})
    runs.push_back(Run({"--fast", "--strict", "--log", "i,w,e", "--input",
                        (kExample / "tests/station-panel.txt").string(), "--capture",
                        "185=" + (scratch / name).string() + ".png", "--audio-out",
                        (scratch / name).string() + ".wav"}));
  // The flag has to fall before the clear: clearing joins each jthread, and the loops watch only
  // this flag, not a stop token, so the join would otherwise wait forever.
  busy = false;
  loops.clear();
  // Checked after the threads are joined, because a failed ASSERT returns from the test at once.
  // Exit 0 also shows that frame 185 was reached, since a missed capture fails the run.
  for (const auto& run : runs) ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(WithoutWallClock(runs[0].out), WithoutWallClock(runs[1].out));
  EXPECT_EQ(WithoutWallClock(runs[0].err), WithoutWallClock(runs[1].err));
  // Two logs cut short at the same place would be equal too; this line shows that the timeline
  // played through to closing the panel.
  EXPECT_NE(runs[0].out.find("[railway] station panel closed\n"), std::string::npos) << runs[0].out;
  EXPECT_EQ(ReadFile(scratch / "a.png"), ReadFile(scratch / "b.png"));
  EXPECT_EQ(ReadFile(scratch / "a.wav"), ReadFile(scratch / "b.wav"));
}

}  // namespace
}  // namespace e2e
