#pragma once
// The platform's local-notification service: channels, notifications at a moment (once or
// repeating), cancelling one, and cancel all.

#include <cstdint>
#include <string>
#include <vector>

namespace sdk {

enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };
enum class LockScreenVisibility { Secret = -1, Private = 0, Public = 1 };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  Importance importance = Importance::Default;
  bool bypassesDoNotDisturb = false;
  bool showsBadge = false;
  bool lights = false;
  bool vibrates = false;
  std::vector<int64_t> vibrationPattern;
  LockScreenVisibility lockScreen = LockScreenVisibility::Private;
};

struct Notification {
  std::string title;
  std::string text;
  int64_t atUnixTime = 0;          // when it is posted, in seconds since 1970 UTC
  int64_t repeatEverySeconds = 0;  // posted again this often; 0: once
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  // Returns the notification's id; -1 when the channel is not registered (nothing is kept).
  virtual int Schedule(const Notification& notification, const std::string& channelId) = 0;
  // Cancels the notification Schedule returned `id` for; an unknown id is ignored.
  virtual void Cancel(int id) = 0;
  virtual void CancelAll() = 0;
};

}  // namespace sdk
