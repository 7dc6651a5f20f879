// AdNativePlugins on the real frame loop with the desktop ad and analytics stand-ins and a
// real statistics server: the receiver's messages, the reload delays, the event queue
// before readiness, the statistics posts and their bodies.

#include "platform/AdNativePlugins.h"

#include <algorithm>
#include <thread>

#include "PlatformTestSupport.h"
#include "sdk/DesktopAnalytics.h"
#include "sdk/DesktopRewardedAds.h"

using namespace platformtest;

namespace {

// The first analytics service whose readiness check ends when the test says so, from a
// thread of its own as the real one may.
class HeldAnalytics : public sdk::DesktopEventAnalytics {
 public:
  using DesktopEventAnalytics::DesktopEventAnalytics;
  // Only keeps the callback, so readiness stays open until the test calls Report; the Available
  // status given to the constructor is not reported from here.
  void CheckReadiness(std::function<void(sdk::DependencyStatus)> done) override { pending = std::move(done); }
  void Report(sdk::DependencyStatus status) {
    // Joining at once means the callback has finished before Report returns, so the test thread
    // never races with it. CheckReadiness must have stored a callback first: calling an empty
    // std::function would throw inside the thread and end the process.
    std::thread([this, status] { pending(status); }).join();
  }
  std::function<void(sdk::DependencyStatus)> pending;
};

class AdNativePluginsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Both services write to this one file, so the order of its lines shows the order of events
    // across the two, and the "service" field tells them apart.
    auto file = std::make_shared<sdk::JsonLines>((dir / "persistent" / "analytics.jsonl").string());
    analytics = std::make_shared<HeldAnalytics>(file, sdk::DependencyStatus::Available, 0);
    sdk::Services::SetAnalytics(analytics);
    sdk::Services::SetRevenue(std::make_shared<sdk::DesktopRevenueAnalytics>(file));
    engine::Application::SetSetting("adUnitId", "0123456789abcdef");
  }

  // The ad service is installed before the component is added, so the component finds this script
  // of load results from its start. The listener joins right after, which is why the first entry
  // in `heard` is the state told on joining and not the result of a load.
  AdNativePlugins& Wake(const std::string& fill = "ok", double adDuration = 1) {
    sdk::Services::SetAds(std::make_shared<sdk::DesktopRewardedAds>(
        sdk::DesktopRewardedAds::ParseFillScript(fill), adDuration));
    object = engine::SceneObject::Create("AdNativePlugins");
    auto* plugins = object->AddComponent<AdNativePlugins>();
    plugins->AddEventListener([this](std::string message) {
      heard.push_back({engine::Time::time, message});
    });
    return *plugins;
  }
  // Needs Wake first, since the held callback comes from the component. The report arrives on
  // another thread; the step gives the frame loop a turn to act on it.
  void Ready(AdNativePlugins&, sdk::DependencyStatus status = sdk::DependencyStatus::Available) {
    analytics->Report(status);
    Step();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const auto& [time, message] : heard) messages.push_back(message);
    return messages;
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& line : JsonLines("analytics.jsonl")) names.push_back(line["name"]);
    return names;
  }
  // Each post is a request of its own, so they may arrive in any order: sorted.
  std::vector<std::string> PostedEvents() const {
    std::vector<std::string> names;
    // A body that is not JSON, or has no text under event_name, throws here and fails the test, so
    // malformed posts cannot go unnoticed.
    for (const auto& r : server->Records()) names.push_back(nlohmann::json::parse(r.body)["event_name"]);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::shared_ptr<HeldAnalytics> analytics;
  std::shared_ptr<engine::SceneObject> object;
  std::vector<std::pair<double, std::string>> heard;
};

TEST_F(AdNativePluginsTest, TheInstanceIsRegisteredAndAListenerHearsFalseAtOnce) {
  auto& plugins = Wake();
  EXPECT_EQ(AdNativePlugins::Instance(), &plugins);
  // No frame has run yet, so this message comes from joining alone. The first step then brings the
  // result of the "ok" load.
  EXPECT_EQ(Messages(), std::vector<std::string>{"ADAvailability|False"});
  Step();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ADAvailability|False", "ADAvailability|True"}));
  EXPECT_TRUE(plugins.isAdAvailability);
  heard.clear();
  // The first listener is still attached and would add an unprefixed line if it were called again;
  // the single "second:" entry shows that only the newcomer is told. The time is not compared, so
  // 0 will do.
  plugins.AddEventListener([this](std::string message) { heard.push_back({0, "second:" + message}); });
  EXPECT_EQ(Messages(), std::vector<std::string>{"second:ADAvailability|True"});
}

TEST_F(AdNativePluginsTest, FailedLoadsRetryAfterGrowingDelaysAndASuccessResetsThem) {
  auto& plugins = Wake("fail,fail,fail,ok,fail,ok", 1);
  // The three waits add up to 2 + 4 + 8 = 14 s, so 20 s covers them together with the frames in
  // which the loads answer.
  StepUntil(20);
  ASSERT_EQ(Messages(),
            (std::vector<std::string>{"ADAvailability|False", "ADAvailability|False", "ADAvailability|False",
                                      "ADAvailability|False", "ADAvailability|True"}));
  const double delays[] = {2, 4, 8};
  for (int i = 0; i < 3; ++i) {
    // heard[0] is the message on joining and heard[1] the first failed load. So i = 0 measures
    // heard[2] - heard[1], the 2 s wait, and i = 2 measures heard[4] - heard[3], the 8 s wait that
    // ends in the success. The 0.25 s of slack allows for whole frames.
    const double gap = heard[i + 2].first - heard[i + 1].first;
    EXPECT_GE(gap, delays[i]) << "reload " << i + 1;
    EXPECT_LE(gap, delays[i] + 0.25) << "reload " << i + 1;
  }
  EXPECT_EQ(plugins.RetryAttempt(), 0);

  // Watching the ad: it plays, rewards, closes, and the next load fails and retries after 2 s.
  heard.clear();
  plugins.ShowRewardAd();
  StepUntil(engine::Time::time + 5);
  // The first False comes before the reward, the second from the fifth script entry, "fail", and
  // True from the sixth, "ok". An ad of 1 s and a wait of 2 s fit into the 5 s stepped.
  ASSERT_EQ(Messages(), (std::vector<std::string>{"ADAvailability|False", "AdRewarded|1",
                                                  "ADAvailability|False", "ADAvailability|True"}));
  const double gap = heard[3].first - heard[2].first;
  // A wait of 2 s shows that the count began again after the success; without the reset it would
  // be longer than the 8 s reached before.
  EXPECT_GE(gap, 2);
  EXPECT_LE(gap, 2.25);
}

TEST_F(AdNativePluginsTest, TheReloadDelayStopsGrowingAtSixtyFourSeconds) {
  Wake("fail,fail,fail,fail,fail,fail,fail,ok", 1);
  StepUntil(200);  // reloads after 2, 4, 8, 16, 32, 64 and 64 s
  ASSERT_EQ(heard.size(), 9u);
  for (size_t i : {6, 7}) {
    const double gap = heard[i + 1].first - heard[i].first;
    EXPECT_GE(gap, 64) << "reload " << i;
    EXPECT_LE(gap, 64.25) << "reload " << i;
  }
}

TEST_F(AdNativePluginsTest, ShowingWithoutALoadedAdOnlyTellsFalse) {
  auto& plugins = Wake("fail", 1);
  heard.clear();
  plugins.ShowRewardAd();
  Step();
  // One False answers the attempt to show, the other reports the failed load in the first frame.
  // No AdRewarded message may appear.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ADAvailability|False", "ADAvailability|False"}));
  EXPECT_FALSE(plugins.isAdAvailability);
}

TEST_F(AdNativePluginsTest, EventsBeforeReadinessAreDeliveredInOrderAfterIt) {
  StartServer();
  auto& plugins = Wake();
  plugins.LogBaseEventLevelUp(3);
  plugins.LogEvent("stage", "x", "3");
  plugins.LogBaseEventPay("EUR", 4.99f);
  plugins.LogBaseEventLogin();
  plugins.LogBaseEventSignUp();
  plugins.LogBaseEventGuide();
  plugins.LogAdjustEvent(0.99f, "USD", "tok3n");  // never queued
  Steps(3);
  // The revenue event does not wait for readiness, so it is written first although it was logged
  // last. The six calls before it have left neither a line nor a post.
  EXPECT_EQ(EventNames(), std::vector<std::string>{"tok3n"});
  EXPECT_TRUE(server->Records().empty());

  Ready(plugins);
  plugins.LogBaseEventLevelUp(4);
  Steps(2);
  // Six queued calls give seven lines, because a user_property line is among them. The level_up
  // logged after readiness must come last: new events may not overtake the queue. "stage_3" joins
  // the first and third arguments; the "x" does not appear.
  EXPECT_EQ(EventNames(),
            (std::vector<std::string>{"tok3n", "level_up", "stage_3", "purchase", "login", "user_property",
                                      "sign_up", "tutorial_complete", "level_up"}));
  const auto lines = JsonLines("analytics.jsonl");
  EXPECT_EQ(lines[1]["parameters"].dump(), R"({"level":3})");
  EXPECT_EQ(lines[2]["parameters"].dump(), R"({"value":"3"})");
  // The amount is passed as a float, and 4.99f widened directly to double would print as
  // 4.989999771118164. Expecting 4.99 checks that the short decimal form is kept.
  EXPECT_EQ(lines[3]["parameters"].dump(), R"({"currency":"EUR","value":4.99})");
  EXPECT_EQ(lines[5]["parameters"].dump(), R"({"sign_up_method":"Google"})");
  EXPECT_EQ(lines[0]["service"], "revenue");
  EXPECT_EQ(lines[0]["parameters"].dump(), R"({"currency":"USD","revenue":0.99})");
  // Of all these events only the sign-up and the custom event go to the statistics server; the
  // others stay in analytics.
  EXPECT_EQ(PostedEvents(), (std::vector<std::string>{"sign_up", "stage_3"}));
}

TEST_F(AdNativePluginsTest, ACustomEventPostsItsNameAndTimeAsCompactJson) {
  StartServer();
  auto& plugins = Wake();
  Ready(plugins);
  const double before = sdk::UnixTimeNow();
  plugins.LogEvent("stage", "x", "3");
  // Quotes and a lone brace would break a body put together without escaping. The parse in
  // PostedEvents has to give the same name back.
  plugins.LogEvent("say \"hi\"", "x", "{");
  Steps(2);
  EXPECT_EQ(PostedEvents(), (std::vector<std::string>{"say \"hi\"_{", "stage_3"}));
  for (const auto& record : server->Records()) {
    EXPECT_EQ(record.path, "/stat.Events/PlayerEvent");
    EXPECT_EQ(record.status, 200);
    const auto body = nlohmann::json::parse(record.body);
    EXPECT_EQ(body.size(), 2u);
    EXPECT_TRUE(body["event_time"].is_number_integer());
    // The 2 s tolerance covers rounding to whole seconds and the real time spent on the frames.
    EXPECT_NEAR(body["event_time"].get<double>(), before, 2);
  }
  // The fraction .6 rounds up to 1700000001; cutting it off would give 1700000000.
  EXPECT_EQ(AdNativePlugins::EventBody("a\"b", 1700000000.6),
            R"({"event_name":"a\"b","event_time":1700000001})");
}

TEST_F(AdNativePluginsTest, FailedReadinessKeepsEventsQueuedAndLogsTheStatus) {
  StartServer();
  auto& plugins = Wake();
  plugins.LogEvent("stage", "x", "1");
  // The event was queued before this report, so a status other than Available must neither flush
  // it to analytics nor post it.
  Ready(plugins, sdk::DependencyStatus::Missing);
  Steps(2);
  EXPECT_EQ(log.LinesWith("analytics: not ready: missing").size(), 1u);
  EXPECT_TRUE(EventNames().empty());
  EXPECT_TRUE(server->Records().empty());
}

TEST_F(AdNativePluginsTest, AFailedPostWritesTheRequestErrorToTheErrorLog) {
  StartServer(400);  // the lowest status that is an error
  auto& plugins = Wake();
  Ready(plugins);
  plugins.LogEvent("stage", "x", "1");
  Steps(2);
  EXPECT_EQ(server->Records().size(), 1u) << "no retry";
  EXPECT_EQ(log.LinesWith("HTTP/1.1 400").size(), 1u);
}

}  // namespace
