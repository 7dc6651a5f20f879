// The rewarded-ad stand-in: its fill script, loads answered in a later frame, an ad shown
// for its duration before reward and close, and every attached handler set served.

#include "sdk/DesktopRewardedAds.h"

#include <stdexcept>

#include "SdkTestSupport.h"

using sdk::DesktopRewardedAds;

namespace {

// Exercises the ad service on a clock stepped in frames of 0.125 s. Recorder makes a handler set
// that turns each callback into text with the frame it came in, so one comparison of `events`
// checks which callbacks came, in what order and when. A load takes the next entry of the fill
// script and is answered at the next frame; a filled ad can then be shown once.
class DesktopRewardedAdsTest : public sdktest::SdkTest {
 protected:
  // Records every event as "event@frame".
  sdk::RewardedAds::Handlers Recorder(const std::string& tag = "") {
    // Each handler holds its own copy of this lambda and its tag, so it works after Recorder
    // returns. It also holds `this`, so the fixture has to outlive the ad service.
    auto note = [this, tag](const std::string& what) {
      events.push_back(tag + what + "@" + std::to_string(engine::Time::frameCount));
    };
    sdk::RewardedAds::Handlers h;
    h.loaded = [note](const std::string&) { note("loaded"); };
    h.loadFailed = [note](const std::string&, const std::string&) { note("loadFailed"); };
    h.displayed = [note](const std::string&) { note("displayed"); };
    h.displayFailed = [note](const std::string&, const std::string&) { note("displayFailed"); };
    h.hidden = [note](const std::string&) { note("hidden"); };
    h.rewardReceived = [note](const std::string&, const std::string&, int amount) {
      note("reward" + std::to_string(amount));
    };
    h.revenuePaid = [note](const std::string&, double) { note("revenue"); };
    return h;
  }
  std::vector<std::string> events;
};

TEST_F(DesktopRewardedAdsTest, FillScriptsParseOrFailClearly) {
  struct Case {
    const char* text;
    std::vector<bool> script;
  };
  const Case good[] = {{"ok", {true}}, {"fail", {false}}, {"ok,fail,fail", {true, false, false}}};
  for (const auto& c : good) EXPECT_EQ(DesktopRewardedAds::ParseFillScript(c.text), c.script) << c.text;
  // Matching is exact: an empty entry at either end or in the middle, an unknown word and a
  // different case all throw.
  for (const char* bad : {"", "ok,", ",ok", "yes", "ok,,fail", "OK"})
    EXPECT_THROW(DesktopRewardedAds::ParseFillScript(bad), std::invalid_argument) << bad;
}

TEST_F(DesktopRewardedAdsTest, LoadsFollowTheScriptRepeatedlyAndAnswerInTheNextFrame) {
  // The script starts again when it runs out: the loads take true, false, then true again.
  DesktopRewardedAds ads({true, false}, 1);
  ads.AddHandlers(Recorder());
  for (int i = 0; i < 3; ++i) {
    ads.Load("unit");
    // Before the frame steps, only the answers to the i earlier loads may be there.
    EXPECT_TRUE(events.size() == static_cast<size_t>(i)) << "answered in the frame of the request";
    Frame();
  }
  EXPECT_EQ(events, (std::vector<std::string>{"loaded@1", "loadFailed@2", "loaded@3"}));
  EXPECT_TRUE(ads.IsReady("unit"));
  EXPECT_FALSE(ads.IsReady("other unit"));
}

TEST_F(DesktopRewardedAdsTest, AShownAdPlaysForItsDurationThenRewardsAndCloses) {
  DesktopRewardedAds ads({true}, 1.0);
  ads.AddHandlers(Recorder());
  ads.Load("unit");
  Frame();
  // The second runs from this call in frame 1, not from the displayed event in frame 2; counted
  // from there the ad would end at 0.25 + 1 = 1.25 s, in frame 10.
  ads.Show("unit");
  EXPECT_FALSE(ads.IsReady("unit")) << "an ad is shown once";
  Frames(12);  // frames 2..13; the ad was shown at 0.125 s, so it ends at 1.125 s, frame 9
  EXPECT_EQ(events,
            (std::vector<std::string>{"loaded@1", "displayed@2", "reward1@9", "revenue@9", "hidden@9"}));

  events.clear();
  // No load came after the first show, so this one fails. The clock stands at frame 13, hence the
  // answer in 14.
  ads.Show("unit");
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"displayFailed@14"}));
}

TEST_F(DesktopRewardedAdsTest, EveryAttachedHandlerSetHearsEveryEvent) {
  DesktopRewardedAds ads({true}, 1);
  ads.AddHandlers(Recorder("a:"));
  ads.AddHandlers(Recorder("b:"));
  // An equal set attached again is not merged with the first; sets are served in the order they
  // were attached.
  ads.AddHandlers(Recorder("a:"));
  ads.Load("unit");
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"a:loaded@1", "b:loaded@1", "a:loaded@1"}));
}

}  // namespace
