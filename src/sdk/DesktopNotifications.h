#pragma once
// The desktop stand-in of the local-notification service. While the app runs it posts each
// notification when its time comes: one log line
//   notification [train_notice] Title: text
// and one JSON line {"channel":...,"id":...,"title":...,"text":...,"time":...} in
// <persistent data>/notifications.jsonl. Pending notifications live only as long as the run.

#include <functional>
#include <map>
#include <memory>

#include "sdk/JsonLines.h"
#include "sdk/Notifications.h"

namespace sdk {

class DesktopNotifications : public Notifications {
 public:
  using Clock = std::function<int64_t()>;  // seconds since 1970 UTC

  DesktopNotifications(std::shared_ptr<JsonLines> out, Clock clock);

  void RegisterChannel(const NotificationChannel& channel) override;
  int Schedule(const Notification& notification, const std::string& channelId) override;
  void Cancel(int id) override;
  void CancelAll() override;

  // Posts what is due by the clock.
  void PostDue();
  const std::map<std::string, NotificationChannel>& Channels() const { return channels_; }
  size_t PendingCount() const { return pending_.size(); }

  static int64_t SystemClock();

 private:
  struct Pending {
    Notification notification;
    std::string channelId;
  };

  std::shared_ptr<JsonLines> out_;
  Clock clock_;
  std::map<std::string, NotificationChannel> channels_;
  std::map<int, Pending> pending_;
  int nextId_ = 1;
};

}  // namespace sdk
