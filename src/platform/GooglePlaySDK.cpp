/*
 * Posts and cancels local reminders for the scripts, and remembers which service id belongs to
 * which script id. ResetANotification uses that map to take back the earlier reminder of the same
 * id, and CancelAll empties it along with the service's notices.
 */
#include "platform/GooglePlaySDK.h"

#include "platform/ANotification.h"
#include "platform/ScriptInstance.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/Services.h"

sdk::NotificationChannel GooglePlaySDK::Channel() {
  sdk::NotificationChannel channel;
  channel.id = ANotification::noticeChannel;
  channel.name = "Default Channel";
  channel.description = "Generic notifications";
  channel.importance = sdk::Importance::High;
  channel.bypassesDoNotDisturb = false;
  channel.showsBadge = false;
  channel.lights = false;
  channel.vibrates = false;
  channel.lockScreen = sdk::LockScreenVisibility::Private;
  return channel;
}

void GooglePlaySDK::OnWake() {
  SingletonMono<GooglePlaySDK>::OnWake();
  ScriptInstance<GooglePlaySDK>::Set(this);
}

void GooglePlaySDK::OnFrame() {
  sdk::MainThreadQueue::Pump();
}

void GooglePlaySDK::ResetNotifications() {
  CancelAll();
  sdk::Services::Notices().RegisterChannel(Channel());
}

void GooglePlaySDK::CancelAll() {
  sdk::Services::Notices().CancelAll();
  // The remembered ids would otherwise name notices that are already cancelled.
  postedById_.clear();
}

void GooglePlaySDK::ResetANotification(int32_t id, const std::string& title, const std::string& content,
                                       const std::vector<int32_t>& times) {
  ANotification reminder(id, title, content, times);  // a malformed pattern replaces nothing
  // extract also removes the entry, so an id whose new reminder posts nothing ends up with none.
  if (auto earlier = postedById_.extract(id)) sdk::Services::Notices().Cancel(earlier.mapped());
  reminder.ResetPush();
  if (reminder.postedId) postedById_[id] = *reminder.postedId;
}
