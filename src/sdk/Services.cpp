/*
 * Holds the process's platform services in one Held object: a getter fills an empty slot with the
 * desktop implementation, a setter replaces the slot and Reset empties them all. The notification
 * service also needs a ticker on MainThreadQueue, so both ways of installing it go through
 * HoldNotices.
 */
#include "sdk/Services.h"

#include "engine/Application.h"
#include "sdk/DesktopAnalytics.h"
#include "sdk/DesktopGamesServices.h"
#include "sdk/DesktopNotifications.h"
#include "sdk/DesktopRewardedAds.h"
#include "sdk/MainThreadQueue.h"

namespace sdk {
namespace {

struct Held {
  std::shared_ptr<RewardedAds> ads;
  std::shared_ptr<EventAnalytics> analytics;
  std::shared_ptr<RevenueAnalytics> revenue;
  std::shared_ptr<GamesServices> games;
  std::shared_ptr<Notifications> notices;
  std::shared_ptr<JsonLines> analyticsFile;
};

Held& held() {
  static Held h;
  return h;
}

std::string InPersistentData(const char* name) {
  return engine::Application::PersistentDataPath() + "/" + name;
}

// Both analytics services must append through this one object: its mutex keeps their lines whole,
// and two objects on the same path would not exclude each other.
std::shared_ptr<JsonLines> AnalyticsFile() {
  auto& file = held().analyticsFile;
  if (!file) file = std::make_shared<JsonLines>(InPersistentData("analytics.jsonl"));
  return file;
}

}  // namespace

// The reference is good only while the slot keeps the object alive; SetAds or Reset may destroy
// it, so ask again rather than store it.
RewardedAds& Services::Ads() {
  if (!held().ads) held().ads = std::make_shared<DesktopRewardedAds>();
  return *held().ads;
}

EventAnalytics& Services::Analytics() {
  if (!held().analytics) held().analytics = std::make_shared<DesktopEventAnalytics>(AnalyticsFile());
  return *held().analytics;
}

RevenueAnalytics& Services::Revenue() {
  if (!held().revenue) held().revenue = std::make_shared<DesktopRevenueAnalytics>(AnalyticsFile());
  return *held().revenue;
}

GamesServices& Services::Games() {
  if (!held().games)
    held().games = std::make_shared<DesktopGamesServices>(
        DesktopGamesServices::OptionsFromSettings(InPersistentData("cloud_saves.db")));
  return *held().games;
}

namespace {

// The stand-in posts due notifications on every pump of the main-thread queue.
void HoldNotices(std::shared_ptr<Notifications> notices) {
  // The ticker stays queued after its service is replaced. The weak pointer keeps it from
  // prolonging the service's life and makes it do nothing once the service is gone. Other
  // implementations get no ticker.
  if (auto desktop = std::dynamic_pointer_cast<DesktopNotifications>(notices))
    MainThreadQueue::AddTicker([weak = std::weak_ptr(desktop)] {
      if (auto n = weak.lock()) n->PostDue();
    });
  held().notices = std::move(notices);
}

}  // namespace

Notifications& Services::Notices() {
  if (!held().notices)
    HoldNotices(std::make_shared<DesktopNotifications>(
        std::make_shared<JsonLines>(InPersistentData("notifications.jsonl")),
        &DesktopNotifications::SystemClock));
  return *held().notices;
}

void Services::SetAds(std::shared_ptr<RewardedAds> ads) {
  held().ads = std::move(ads);
}
void Services::SetAnalytics(std::shared_ptr<EventAnalytics> analytics) {
  held().analytics = std::move(analytics);
}
void Services::SetRevenue(std::shared_ptr<RevenueAnalytics> revenue) {
  held().revenue = std::move(revenue);
}
void Services::SetGames(std::shared_ptr<GamesServices> games) {
  held().games = std::move(games);
}
void Services::SetNotices(std::shared_ptr<Notifications> notices) {
  HoldNotices(std::move(notices));
}

void Services::Reset() {
  // Cleared before the services go, because queued actions may point into them, as those of
  // DesktopRewardedAds do. This drops the notification ticker too; HoldNotices adds one for the
  // next desktop service.
  MainThreadQueue::Clear();
  held() = Held{};
}

}  // namespace sdk
