// The notification stand-in: posting at the notification's time (a log line and a JSON
// line), repeating ones moving to their next time, channels required, cancel all.

#include "sdk/DesktopNotifications.h"

#include "SdkTestSupport.h"
#include "support/LogCapture.h"

using namespace sdk;

namespace {

// Runs the notification service on a clock that the test moves by hand. The service reads `now`
// through a lambda; a test adds seconds to it and calls PostDue(), which writes what has come due
// to the log and the JSON file. Schedule accepts a notification only for a channel registered
// before.
NotificationChannel TrainChannel() {
  NotificationChannel channel;
  channel.id = "train_notice";
  return channel;
}

class DesktopNotificationsTest : public sdktest::SdkTest {
 protected:
  int64_t now = 1'000'000;
  testsupport::LogCapture log;
  std::shared_ptr<JsonLines> file = std::make_shared<JsonLines>((dir / "notifications.jsonl").string());
  // Declared last: it is built from `file`, and members are destroyed in reverse order, so the
  // clock and the file outlive it.
  DesktopNotifications notices{file, [this] { return now; }};
};

TEST_F(DesktopNotificationsTest, PostsAtItsTimeAndRepeatsFromTheNextOccurrence) {
  notices.RegisterChannel(TrainChannel());
  // The last field is the repeat interval in seconds; 0 posts once.
  ASSERT_GT(notices.Schedule({"Once", "one", now + 60, 0}, "train_notice"), 0);
  ASSERT_GT(notices.Schedule({"Daily", "every day", now + 30, 86400}, "train_notice"), 0);

  now += 29;
  notices.PostDue();
  EXPECT_TRUE(log.Lines().empty());
  // The clock is now 1,000,030, exactly Daily's time: a notification is due when its time equals
  // now.
  now += 1;
  notices.PostDue();
  // The clock reaches 1,259,230. Once was due at 1,000,060, and Daily at 1,086,430, 1,172,830 and
  // 1,259,230; one Daily is posted, stamped with the last of these.
  now += 3 * 86400;  // the app was away: the missed days come as one, the latest
  notices.PostDue();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"notification [train_notice] Daily: every day",
                                                   "notification [train_notice] Once: one",
                                                   "notification [train_notice] Daily: every day"}));
  // Once is gone after posting; Daily waits for its next day.
  EXPECT_EQ(notices.PendingCount(), 1u);
  auto lines = sdktest::ReadJsonLines(dir / "notifications.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["channel"], "train_notice");
  EXPECT_EQ(lines[0]["title"], "Daily");
  EXPECT_EQ(lines[0]["text"], "every day");
  EXPECT_EQ(lines[0]["time"], 1'000'030);
  EXPECT_EQ(lines[2]["time"], 1'000'030 + 3 * 86400);
}

TEST_F(DesktopNotificationsTest, NeedsARegisteredChannelAndCancelAllDropsThePending) {
  EXPECT_EQ(notices.Schedule({"Lost", "no channel", now, 0}, "train_notice"), -1);
  EXPECT_EQ(notices.PendingCount(), 0u);
  notices.RegisterChannel(TrainChannel());
  notices.Schedule({"A", "a", now + 10, 0}, "train_notice");
  notices.Schedule({"B", "b", now + 10, 3600}, "train_notice");
  notices.CancelAll();
  now += 10;
  notices.PostDue();
  EXPECT_EQ(notices.PendingCount(), 0u);
  // Building the writer does not create the file, so its absence shows that nothing was posted.
  EXPECT_FALSE(sdktest::fs::exists(dir / "notifications.jsonl"));
}

}  // namespace
