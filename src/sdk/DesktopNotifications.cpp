#include "sdk/DesktopNotifications.h"

#include <chrono>

#include "engine/Log.h"

namespace sdk {

DesktopNotifications::DesktopNotifications(std::shared_ptr<JsonLines> out, Clock clock)
    : out_(std::move(out)), clock_(std::move(clock)) {}

int64_t DesktopNotifications::SystemClock() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void DesktopNotifications::RegisterChannel(const NotificationChannel& channel) {
  // Registering the same id again replaces the channel.
  channels_[channel.id] = channel;
}

int DesktopNotifications::Schedule(const Notification& notification, const std::string& channelId) {
  if (!channels_.count(channelId)) {
    engine::Log::Warning("notification \"" + notification.title + "\" dropped: no channel " + channelId);
    // A dropped notification uses up no id.
    return -1;
  }
  int id = nextId_++;
  pending_[id] = {notification, channelId};
  return id;
}

void DesktopNotifications::Cancel(int id) {
  pending_.erase(id);
}

void DesktopNotifications::CancelAll() {
  // Registered channels stay, so scheduling can go on at once.
  pending_.clear();
}

// A repeating notification is posted at most once per call. Due at 100, repeating every 60, with
// the clock at 250: the time moves to 160 and then 220, one record is written with time 220, and
// the next is due at 280.
void DesktopNotifications::PostDue() {
  const int64_t now = clock_();
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto& [id, p] = *it;
    // A time equal to now counts as due.
    if (p.notification.atUnixTime > now) {
      ++it;
      continue;
    }
    // Occurrences missed while the app was not running collapse into the latest one.
    if (p.notification.repeatEverySeconds > 0)
      while (p.notification.atUnixTime + p.notification.repeatEverySeconds <= now)
        p.notification.atUnixTime += p.notification.repeatEverySeconds;
    engine::Log::Info("notification [" + p.channelId + "] " + p.notification.title + ": " +
                      p.notification.text);
    out_->Append({{"channel", p.channelId},
                  {"id", id},
                  {"title", p.notification.title},
                  {"text", p.notification.text},
                  {"time", p.notification.atUnixTime}});
    if (p.notification.repeatEverySeconds <= 0) {
      // One-shot entries go once posted; erase returns the next iterator, so the loop must not
      // advance again.
      it = pending_.erase(it);
      continue;
    }
    // The catch-up above stopped at the last occurrence not after now, so this one step always
    // lands in the future.
    p.notification.atUnixTime += p.notification.repeatEverySeconds;
    ++it;
  }
}

}  // namespace sdk
