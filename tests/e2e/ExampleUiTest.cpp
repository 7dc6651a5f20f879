// The example's Scene1 UI through `velmora run` and its `--input` timelines: a tap on a station
// opens its panel, which a click closes again; the coin counter, whose number counts up with a tween; the
// counter's button plays its transition and adds coins; the reminder timer speaks two seconds later.

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

// Runs one of the example's timelines on a copy without its content server, so that it plays
// the packaged content at once and the timeline's frames meet a ready game.
Outcome RunExampleTimeline(const Scratch& scratch, const std::string& name) {
  const fs::path game = scratch / "game";
  fs::copy(VELMORA_EXAMPLE_GAME, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");
  const std::string timeline = std::string(VELMORA_SOURCE_DIR) + "/examples/railway/" + name;
  return RunVelmora(
      {"run", game.string(), "--data", (scratch / "data").string(), "--frames", "400", "--input", timeline});
}

TEST(ExampleUiTest, TheStationPanelTimelineOpensAndClosesCentralsPanel) {
  Scratch scratch;
  const Outcome run = RunExampleTimeline(scratch, "tests/station-panel.txt");
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_TRUE(InOrder(run.out, {"[railway] tapped Central\n", "[railway] station panel: Central, 8 rows\n",
                                "[railway] click 1\n", "[railway] station panel closed\n"}))
      << run.out;
}

TEST(ExampleUiTest, TheCoinTimelineCountsCoinsPlaysTheButtonsTransitionAndReminds) {
  Scratch scratch;
  const Outcome run = RunExampleTimeline(scratch, "input/coins.txt");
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
