// `velmora run --watch` on a running copy of the example: a module that does not compile is
// refused, a changed module runs again into the table main.lua holds, a changed UI package
// rebuilds its window in place and a changed sprite atlas shows its new sprite (both seen in a
// capture), and a scene change is only noted.

#include "engine/Texture2D.h"
#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

using testsupport::ChildProcess;
constexpr std::chrono::seconds kBoot(30);

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << file;
  WriteFile(file, text.replace(at, from.size(), to));
}

TEST(LiveReloadTest, ChangesToModulesAndUiPackagesApplyWhileTheExampleRuns) {
  Scratch scratch;
  const fs::path game = scratch / "game";
  fs::copy(VELMORA_EXAMPLE_GAME, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");  // the packaged content plays at once
  // A tap opens Central's panel, which keeps the example running until its train arrives
  // (about frame 500); the capture is taken before that.
  WriteFile(scratch / "tap.txt", "160 press 640 480\n162 release 640 480\n");
  const fs::path capture = scratch / "after.png";
  ChildProcess run({VELMORA_BINARY, "run", game.string(), "--data", (scratch / "data").string(), "--watch",
                    "--input", (scratch / "tap.txt").string(), "--frames", "900", "--realtime", "--capture",
                    "470=" + capture.string()},
                   ChildProcess::Streams::Apart);
  ASSERT_TRUE(run.WaitFor("live reload: watching", ChildProcess::Stream::Err, kBoot));
  ASSERT_TRUE(run.WaitFor("[railway] station panel: Central", ChildProcess::Stream::Out, kBoot));

  const fs::path utils = game / "scripts" / "utils" / "utils.lua";
  const std::string original = ReadFile(utils);
  Replace(utils, "FormatSeconds(seconds)", "FormatSeconds(seconds");
  EXPECT_TRUE(
      run.WaitFor("scripts/utils/utils.lua:5: ')' expected near 'local'; the running game keeps what it had",
                  ChildProcess::Stream::Err));
  WriteFile(utils, original);
  // main.lua keeps its local Utils: the same table now holds the new function.
  Replace(utils, "return string.format(\"%02d:%02d\"", "return string.format(\"T+%02d:%02d\"");
  Replace(utils, "return Utils", "Log('utils loaded again')\nreturn Utils");
  EXPECT_TRUE(run.WaitFor("[railway] utils loaded again\n[railway] reloaded utils/utils\n"));
  EXPECT_TRUE(run.WaitFor("[railway] running T+"));

  // A new fill, and an icon from the example's atlas (its red sprite).
  const fs::path coins = game / "resources" / "GUI" / "Coins.json";
  Replace(coins, "\"fill\": \"#1b2a3ae0\"", "\"fill\": \"#d02020ff\"");
  Replace(coins, "\"children\": [",
          "\"children\": [ { \"name\": \"icon\", \"type\": \"image\", \"x\": 276, \"y\": 4, \"width\": 20, "
          "\"height\": 20, \"atlas\": \"ui_common_sa\", \"sprite\": \"icon_train_red\" },");
  EXPECT_TRUE(run.WaitFor("[railway] reloaded GUI/Coins\n"));
  // The atlas now cuts the red sprite where the blue one is: the shown icon turns blue.
  Replace(game / "res" / "Sprite" / "ui_common_sa.spriteatlas", "\"icon_train_red\", \"rect\": [0, 0",
          "\"icon_train_red\", \"rect\": [16, 0");
  EXPECT_TRUE(run.WaitFor("[railway] reloaded res/Sprite/ui_common_sa.spriteatlas\n"));
  WriteFile(game / "scenes" / "Scene1.json", ReadFile(game / "scenes" / "Scene1.json") + " ");
  WriteFile(game / "scenes" / "Boot.json", ReadFile(game / "scenes" / "Boot.json") + " ");

  const Outcome outcome = run.Finish(std::chrono::seconds(60));
  ASSERT_EQ(outcome.exit, 0) << outcome.out << outcome.err;
  const std::string note = "scenes are not reloaded while the game runs";
  EXPECT_NE(outcome.err.find(note), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find(note), outcome.err.rfind(note)) << "said more than once";
  EXPECT_TRUE(InOrder(outcome.err, {"live reload: applied utils/utils", "live reload: applied GUI/Coins",
                                    "live reload: applied sprite atlas ui_common_sa"}));

  // The coin panel, rebuilt from the new package where the old one stood (top left; rows
  // from the top).
  auto image = engine::Texture2D::Decode("capture", ReadFile(capture));
  const engine::Color panel = image->GetPixel(200, 138);
  EXPECT_GT(panel.r, 0.7f);
  EXPECT_LT(panel.g, 0.3f);
  const engine::Color icon = image->GetPixel(310, 34);
  EXPECT_GT(icon.b, 0.6f);
  EXPECT_LT(icon.r, 0.3f);
}

}  // namespace
}  // namespace e2e
