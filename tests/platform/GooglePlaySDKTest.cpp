// Reminders: the channel, the pattern classification, the next occurrence of each kind,
// patterns refused before anything happens, and reminders posted and cancelled.

#include "platform/GooglePlaySDK.h"

#include <cstdlib>

#include "PlatformTestSupport.h"
#include "platform/ANotification.h"
#include "sdk/DesktopNotifications.h"

using namespace platformtest;

namespace {

// std::tm counts years from 1900 and months from 0, so 2026-05-28 becomes 126, 4, 28. The -1
// leaves it to the C library to decide on daylight saving; the weekday and day of the year stay 0.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

class GooglePlaySDKTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Local time is the device's; UTC here so that the expected moments are fixed.
    const char* tz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. hadTz keeps an unset
    // variable apart from an empty one, so TearDown can restore either.
    savedTz = tz ? tz : "";
    hadTz = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    now = 1'780'000'000;  // 2026-05-28 20:26:40 UTC
    // Both clocks read the static `now`, so a test moves the time of scheduling and of delivery
    // together by changing one number. Being static, it needs no capture.
    ANotification::clock = [] { return now; };
    notices = std::make_shared<sdk::DesktopNotifications>(
        std::make_shared<sdk::JsonLines>((dir / "persistent" / "notifications.jsonl").string()),
        [] { return now; });
    sdk::Services::SetNotices(notices);
    object = engine::SceneObject::Create("GooglePlaySDK");
    plugin = object->AddComponent<GooglePlaySDK>();
  }
  void TearDown() override {
    // The clock is static and would outlast the fixture, leaving later tests on this fixed time.
    ANotification::clock = nullptr;
    if (hadTz)
      ::setenv("TZ", savedTz.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    PlatformTest::TearDown();
  }

  static inline int64_t now = 0;
  std::string savedTz;
  bool hadTz = false;
  std::shared_ptr<sdk::DesktopNotifications> notices;
  std::shared_ptr<engine::SceneObject> object;
  GooglePlaySDK* plugin = nullptr;
};

TEST_F(GooglePlaySDKTest, ResetNotificationsRegistersTheGamesChannel) {
  plugin->ResetNotifications();
  // An ASSERT, since at() below would throw if the channel were missing.
  ASSERT_EQ(notices->Channels().count("train_notice"), 1u);
  const auto& c = notices->Channels().at("train_notice");
  EXPECT_EQ(c.name, "Default Channel");
  EXPECT_EQ(c.description, "Generic notifications");
  EXPECT_EQ(static_cast<int>(c.importance), 4);
  EXPECT_FALSE(c.bypassesDoNotDisturb || c.showsBadge || c.lights || c.vibrates);
  EXPECT_TRUE(c.vibrationPattern.empty());
  EXPECT_EQ(static_cast<int>(c.lockScreen), 0);
}

TEST_F(GooglePlaySDKTest, PatternsAreClassifiedAndTheirNextOccurrenceComputed) {
  struct Case {
    std::vector<int32_t> pattern;
    PushKind kind;
    std::tm from;
    std::optional<int64_t> delay;
  };
  const Case cases[] = {
      {{-1, -1, -1, 20, 30}, PushKind::EveryDay, At(2026, 5, 28, 20, 0, 0), 1800},
      {{-1, -1, -1, 20, 30}, PushKind::EveryDay, At(2026, 5, 28, 20, 30, 0), 86400},
      {{-1, -1, -1, 20, 30}, PushKind::EveryDay, At(2026, 5, 28, 21, 0, 10), 86400 - 1810},
      {{-1, -1, -1, -1, 15}, PushKind::EveryHour, At(2026, 5, 28, 10, 20, 30), 3600 - 330},
      {{-1, -1, -1, -1, 15}, PushKind::EveryHour, At(2026, 5, 28, 10, 14, 0), 60},
      {{-1, -1, -1, -1, 15}, PushKind::EveryHour, At(2026, 5, 28, 10, 15, 0), 3600},
      {{2030, 5, 1, 9, 0}, PushKind::Once, At(2030, 4, 30, 9, 0, 0), 86400},
      {{2030, 5, 1, 9, 0}, PushKind::Once, At(2030, 5, 1, 8, 59, 59), 1},
      {{2030, 5, 1, 9, 0}, PushKind::Once, At(2030, 5, 1, 9, 0, 0), std::nullopt},
      {{2030, 5, 1, 9, 0}, PushKind::Once, At(2030, 5, 1, 9, 0, 1), std::nullopt},
      {{-1, 3, -1, 9, 0}, PushKind::None, At(2026, 5, 28, 8, 0, 0), std::nullopt},
      {{-1, -1, 7, 9, 0}, PushKind::None, At(2026, 5, 28, 8, 0, 0), std::nullopt},
      {{-1, -1, -1, -1, -1}, PushKind::None, At(2026, 5, 28, 8, 0, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    ANotification reminder(1, "t", "c", c.pattern);
    EXPECT_EQ(reminder.Classify(), c.kind) << testing::PrintToString(c.pattern);
    EXPECT_EQ(reminder.SecondsUntilNext(c.from), c.delay) << testing::PrintToString(c.pattern);
  }
  ANotification fallback(1, "t", "c", {-1, -1, -1, -1, 15, 99});
  EXPECT_EQ(fallback.pushTime.tm_year, 70);
  EXPECT_EQ(fallback.pushTime.tm_mon, 0);
  EXPECT_EQ(fallback.pushTime.tm_mday, 1);
  EXPECT_EQ(fallback.pushTime.tm_hour, 0);
  EXPECT_EQ(fallback.pushTime.tm_min, 15);
}

TEST_F(GooglePlaySDKTest, MalformedPatternsFailBeforeAnythingIsScheduled) {
  plugin->ResetNotifications();
  const std::vector<int32_t> bad[] = {{-1, -1, 20, 30},    {2030, 13, 1, 9, 0}, {2030, 2, 30, 9, 0},
                                      {2029, 2, 29, 9, 0}, {2100, 2, 29, 9, 0}, {10000, 1, 1, 9, 0},
                                      {-1, -1, -1, 24, 0}, {-1, -1, -1, 9, 60}};
  for (const auto& pattern : bad)
    EXPECT_THROW(plugin->ResetANotification(1, "t", "c", pattern), std::invalid_argument)
        << testing::PrintToString(pattern);
  EXPECT_NO_THROW(plugin->ResetANotification(1, "t", "c", {2028, 2, 29, 9, 0}));
  EXPECT_NO_THROW(plugin->ResetANotification(2, "t", "c", {2400, 2, 29, 23, 59}));
  EXPECT_EQ(notices->PendingCount(), 2u);
}

TEST_F(GooglePlaySDKTest, ADailyReminderIsPostedAtItsTimeOnTheChannelUntilCancelled) {
  plugin->ResetNotifications();
  plugin->ResetANotification(7, "Trains await", "Your stations have goods", {-1, -1, -1, 21, 0});
  plugin->ResetANotification(8, "Past", "never", {2020, 1, 1, 9, 0});  // a past date posts nothing
  plugin->ResetANotification(9, "Monthly", "never", {-1, 3, -1, 9, 0});
  // The past date and the monthly pattern are accepted without an exception but schedule nothing,
  // so just the daily reminder counts.
  EXPECT_EQ(notices->PendingCount(), 1u);

  // From 20:26:40, 33 min 19 s lead to 20:59:59, one second early, so this step must post nothing.
  // The next second reaches 21:00:00.
  now += 33 * 60 + 19;  // 20:59:59
  Step();
  EXPECT_TRUE(log.LinesWith("notification [").empty());
  now += 1;
  Step();
  // A full day later the same reminder must fire again without being set anew, which gives the two
  // equal lines below.
  now += 86400;
  Step();
  EXPECT_EQ(
      log.LinesWith("notification ["),
      std::vector<std::string>(2, "notification [train_notice] Trains await: Your stations have goods"));
  const auto lines = JsonLines("notifications.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["time"].get<int64_t>() - lines[0]["time"].get<int64_t>(), 86400);

  plugin->CancelAll();
  // Moves to the next time the reminder would have been due; the file still holding two lines
  // shows that CancelAll ended the repetition too.
  now += 86400;
  Step();
  EXPECT_EQ(notices->PendingCount(), 0u);
  EXPECT_EQ(JsonLines("notifications.jsonl").size(), 2u);
}

TEST_F(GooglePlaySDKTest, AReminderArmedAgainWithItsIdReplacesTheEarlierOne) {
  plugin->ResetNotifications();
  plugin->ResetANotification(7, "Trains await", "first", {-1, -1, -1, 21, 0});
  plugin->ResetANotification(7, "Trains await", "second", {-1, -1, -1, 21, 0});
  plugin->ResetANotification(8, "Hourly", "other id", {-1, -1, -1, -1, 45});
  EXPECT_EQ(notices->PendingCount(), 2u);
  plugin->ResetANotification(8, "Monthly", "posts nothing", {-1, 3, -1, 9, 0});  // still replaces
  EXPECT_EQ(notices->PendingCount(), 1u);

  now += 33 * 60 + 20;  // 21:00:00
  Step();
  EXPECT_EQ(log.LinesWith("notification ["),
            (std::vector<std::string>{"notification [train_notice] Trains await: second"}));
}

TEST_F(GooglePlaySDKTest, AnHourlyReminderRepeatsEveryHour) {
  plugin->ResetNotifications();
  plugin->ResetANotification(7, "Trains await", "Your stations have goods", {-1, -1, -1, -1, 30});
  now += 200;  // 20:30:00
  Step();
  now += 3600;
  Step();
  const auto lines = JsonLines("notifications.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["time"].get<int64_t>() - lines[0]["time"].get<int64_t>(), 3600);
}

}  // namespace
