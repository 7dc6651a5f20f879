// The analytics stand-ins: readiness reported from its own thread with the configured
// status, events written as JSON lines only while collection is on, revenue at once.

#include "sdk/DesktopAnalytics.h"

#include <future>
#include <thread>

#include "SdkTestSupport.h"

using namespace sdk;

namespace {

// Runs the event and revenue services against a JSON-lines file in the test's folder. A test
// builds its services on the shared writer from file(), calls them, then parses the same file back
// with Written(). The readiness check answers on a thread of its own, so the tests wait for it
// through a promise or end it by destroying the service.
class DesktopAnalyticsTest : public sdktest::SdkTest {
 protected:
  std::shared_ptr<JsonLines> file() {
    // Made once per test, so that the event and revenue services write through the same object.
    if (!lines) lines = std::make_shared<JsonLines>((dir / "analytics.jsonl").string());
    return lines;
  }
  std::vector<nlohmann::json> Written() { return sdktest::ReadJsonLines(dir / "analytics.jsonl"); }
  std::shared_ptr<JsonLines> lines;
};

TEST_F(DesktopAnalyticsTest, ReadinessIsReportedFromItsOwnThreadWithTheConfiguredStatus) {
  for (DependencyStatus configured : {DependencyStatus::Available, DependencyStatus::Missing}) {
    DesktopEventAnalytics analytics(file(), configured, 0);
    std::promise<std::pair<DependencyStatus, std::thread::id>> reported;
    analytics.CheckReadiness([&](DependencyStatus s) {
      reported.set_value({s, std::this_thread::get_id()});
    });
    // get() blocks until the callback has run, which also keeps `analytics` alive until the report
    // is in.
    auto [status, thread] = reported.get_future().get();
    EXPECT_EQ(status, configured);
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  EXPECT_EQ(DesktopEventAnalytics::ParseStatus("ok"), DependencyStatus::Available);
  EXPECT_EQ(DesktopEventAnalytics::ParseStatus("update"), DependencyStatus::UpdateRequired);
  EXPECT_THROW(DesktopEventAnalytics::ParseStatus("maybe"), std::invalid_argument);
}

TEST_F(DesktopAnalyticsTest, DestroyingTheServiceEndsAPendingCheckWithoutAReport) {
  bool reported = false;
  {
    // With 3600 the check is still pending when the scope closes. The flag is a plain bool, so it
    // is read only after the destructor has returned.
    DesktopEventAnalytics analytics(file(), DependencyStatus::Available, 3600);
    analytics.CheckReadiness([&](DependencyStatus) { reported = true; });
  }
  EXPECT_FALSE(reported);
}

TEST_F(DesktopAnalyticsTest, EventsBecomeJsonLinesWhileCollectionIsOn) {
  DesktopEventAnalytics analytics(file(), DependencyStatus::Available, 0);
  // Sent before SwitchCollection(true), so it leaves no line: four calls below give three lines.
  analytics.LogEvent("dropped", {{"value", "1"}});
  analytics.SwitchCollection(true);
  analytics.LogEvent("say \"hi\"\n", {{"level", 3}, {"currency", "EUR"}});
  analytics.SetUserProperty("sign_up_method", "Google");
  DesktopRevenueAnalytics revenue(file());
  revenue.TrackRevenue("abc123", 1.5, "USD");

  auto written = Written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0]["service"], "events");
  EXPECT_EQ(written[0]["name"], "say \"hi\"\n");
  // nlohmann::json keeps object keys sorted, so currency comes before level although it was passed
  // second.
  EXPECT_EQ(written[0]["parameters"].dump(), R"({"currency":"EUR","level":3})");
  // 1.7e9 seconds after 1970 falls in 2023, so the stamp has to be wall-clock time; game time
  // starts at 0 here.
  EXPECT_GT(written[0]["time"].get<double>(), 1.7e9);
  EXPECT_EQ(written[1]["name"], "user_property");
  EXPECT_EQ(written[1]["parameters"]["sign_up_method"], "Google");
  EXPECT_EQ(written[2]["service"], "revenue");
  EXPECT_EQ(written[2]["name"], "abc123");
  EXPECT_EQ(written[2]["parameters"]["revenue"], 1.5);
  EXPECT_EQ(written[2]["parameters"]["currency"], "USD");
}

}  // namespace
