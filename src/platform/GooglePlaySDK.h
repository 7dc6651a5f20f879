#pragma once
// The holder of the local-notification operations: the game's one channel "train_notice",
// cancel all, and reminder requests by pattern (see ANotification).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/Singleton.h"
#include "sdk/Notifications.h"

class GooglePlaySDK : public SingletonMono<GooglePlaySDK> {
 public:
  void ResetNotifications();
  void CancelAll();
  // A reminder armed with the id of an earlier one replaces it, also when it posts nothing.
  // Throws std::invalid_argument for a pattern of fewer than five entries or an impossible date.
  void ResetANotification(int32_t id, const std::string& title, const std::string& content,
                          const std::vector<int32_t>& times);

  static sdk::NotificationChannel Channel();

 protected:
  void OnWake() override;
  void OnFrame() override;

 private:
  // The service's id of the reminder posted last under each script id.
  std::map<int32_t, int> postedById_;
};
