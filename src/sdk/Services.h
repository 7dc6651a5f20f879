#pragma once
// The process's platform services. Each is made on first use, the desktop stand-in reading
// its settings then; tests put their own in place with the setters before the first use.

#include <memory>

#include "sdk/Analytics.h"
#include "sdk/GamesServices.h"
#include "sdk/Notifications.h"
#include "sdk/RewardedAds.h"

namespace sdk {

class Services {
 public:
  static RewardedAds& Ads();
  static EventAnalytics& Analytics();
  static RevenueAnalytics& Revenue();
  static GamesServices& Games();
  static Notifications& Notices();

  static void SetAds(std::shared_ptr<RewardedAds> ads);
  static void SetAnalytics(std::shared_ptr<EventAnalytics> analytics);
  static void SetRevenue(std::shared_ptr<RevenueAnalytics> revenue);
  static void SetGames(std::shared_ptr<GamesServices> games);
  static void SetNotices(std::shared_ptr<Notifications> notices);
  // Drops every service and every pending answer (tests).
  static void Reset();
};

}  // namespace sdk
