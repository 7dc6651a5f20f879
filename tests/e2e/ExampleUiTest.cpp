// The example's Scene1 UI through `velmora run` and its `--input` timeline: a tap on a station
// opens its panel and the coin counter, whose number counts up with a tween; the counter's
// button plays its transition and adds coins; the reminder timer speaks two seconds later.

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

TEST(ExampleUiTest, TheCoinTimelineCountsCoinsPlaysTheButtonsTransitionAndReminds) {
  Scratch scratch;
  // The example without its content server, so that it plays the packaged content at once and
  // the timeline's frames meet a ready game.
  const fs::path game = scratch / "game";
  fs::copy(VELMORA_EXAMPLE_GAME, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");
  const std::string timeline = std::string(VELMORA_SOURCE_DIR) + "/examples/railway/input/coins.txt";
  const Outcome run = RunVelmora(
      {"run", game.string(), "--data", (scratch / "data").string(), "--frames", "400", "--input", timeline},
      scratch);
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_TRUE(
      InOrder(run.out, {"[railway] tapped Central\n", "[railway] station panel: Central, 8 rows\n",
                        "[railway] coins: +10 for visiting Central\n", "[railway] coins: 10\n",
                        "[railway] click 1\n", "[railway] coin button: press played, +5\n",
                        "[railway] coins: 15\n", "[railway] coin reminder: 金币可领取 Coins to collect\n"}));
  EXPECT_EQ(run.out.find("coin reminder"), run.out.rfind("coin reminder"))
      << "the collect started the reminder anew: it speaks once";
  EXPECT_EQ(run.err.find("no button"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace e2e
