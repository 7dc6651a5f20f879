// `velmora new DIR`: the game it writes runs at once (its own module opened at start, the panel
// shown, the sound played on each click), passes `velmora test`, and a folder in the way is
// left alone.

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

class NewCommandTest : public ::testing::Test {
 protected:
  Scratch scratch;
};

TEST_F(NewCommandTest, TheStarterGameRunsAtOnceAndPlaysItsSoundOnEachClick) {
  const fs::path game = scratch / "starter";
  const Outcome made = RunVelmora({"new", game.string()});
  ASSERT_EQ(made.exit, 0) << made.err;
  EXPECT_NE(made.err.find("play it with: velmora run " + game.string()), std::string::npos) << made.err;
  for (const char* file :
       {"game.json", "README.md", "scenes/Boot.json", "scenes/Scene1.json", "resources/GUI/Start.json",
        "resources/Font/SourceHanSansCN-Heavy.font", "scripts/main.lua", "scripts/ui/startpanel.lua",
        "res/Audio/click.asset", "tests/click.txt", "packaged/script_version", "packaged/res_version"})
    EXPECT_TRUE(fs::exists(game / file)) << file;

  const fs::path wave = scratch / "sound.wav";
  // Paced, so that the sound bank's load in the background has time before the quit.
  const Outcome run =
      RunVelmora({"run", game.string(), "--data", (scratch / "data").string(), "--input",
                  (game / "tests/click.txt").string(), "--audio-out", wave.string(), "--log", "w,e"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "started\nclick 1\nclick 2\nquit after 2 clicks\n");
  EXPECT_EQ(run.err.find("[warning]"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("pack "), std::string::npos) << "new packed it already:\n" << run.err;
  // The mix holds the clicks: samples well above silence.
  const std::string mix = ReadFile(wave);
  ASSERT_GT(mix.size(), 44u);
  int loudest = 0;
  for (size_t at = 44; at + 1 < mix.size(); at += 2)
    loudest = std::max(loudest, std::abs(static_cast<int16_t>(static_cast<uint8_t>(mix[at]) |
                                                              static_cast<uint8_t>(mix[at + 1]) << 8)));
  EXPECT_GT(loudest, 1000);

  // Without a timeline the game keeps going until it is stopped.
  const Outcome frames =
      RunVelmora({"run", game.string(), "--data", (scratch / "data").string(), "--frames", "150"});
  EXPECT_EQ(frames.exit, 0) << frames.err;
  EXPECT_EQ(frames.out, "started\nquit after 0 clicks\n");
}

TEST_F(NewCommandTest, TheStarterGamePassesItsOwnTests) {
  const fs::path game = scratch / "starter";
  ASSERT_EQ(RunVelmora({"new", game.string()}).exit, 0);
  const Outcome test = RunVelmora({"test", game.string()});
  if (test.exit == 2 && test.err.find("unknown command 'test'") != std::string::npos)
    GTEST_SKIP() << "this build has no velmora test";
  EXPECT_EQ(test.exit, 0) << test.out << test.err;
  EXPECT_NE(test.out.find("1 passed, 0 failed"), std::string::npos) << test.out;
}

TEST_F(NewCommandTest, AFolderInTheWayIsLeftAlone) {
  const fs::path game = scratch / "taken";
  WriteFile(game / "notes.txt", "mine");
  const Outcome made = RunVelmora({"new", game.string()});
  EXPECT_EQ(made.exit, 1);
  EXPECT_NE(made.err.find("already exists and is not an empty folder"), std::string::npos) << made.err;
  EXPECT_EQ(ReadFile(game / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(game / "game.json"));
  EXPECT_EQ(RunVelmora({"new"}).exit, 2);
}

}  // namespace
}  // namespace e2e
