/*
 * Connects the scripts with the rewarded-ad, analytics, revenue and statistics services. OnWake
 * starts the analytics readiness check and the first ad load; ad results then come back through
 * the registered handlers, which send short text messages to the script's listener and start the
 * next load. Analytics events pass through QueueWhileWaiting, which holds them until
 * AnalyticsReady sets analytics_ and replays them through the same log methods. OnFrame must keep
 * running, as it pumps the queue that brings the readiness result to the main thread.
 */
#include "platform/AdNativePlugins.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "common/Log.h"
#include "engine/Log.h"
#include "platform/PostRequest.h"
#include "platform/ScriptInstance.h"
#include "platform/WhileAlive.h"
#include "sdk/JsonLines.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/Services.h"
#include "sdk/Setting.h"

using sdk::EventAnalytics;

namespace {

// A script's amount as the decimal it wrote (0.99, not the 0.9900000095 its float holds).
double AsWritten(float amount) {
  char text[32];
  // to_chars writes the shortest text that reads back as the same float, so 0.99f gives "0.99",
  // which is then parsed as a double.
  auto end = std::to_chars(text, text + sizeof text, amount).ptr;
  return std::strtod(std::string(text, end).c_str(), nullptr);
}

}  // namespace

void AdNativePlugins::OnWake() {
  // Registered as the instance so that the scripts can reach the component.
  SingletonMono<AdNativePlugins>::OnWake();
  ScriptInstance<AdNativePlugins>::Set(this);
  // Must be read before InitializeRewardedAds, which starts a load for this unit.
  adUnitId = sdk::Setting("adUnitId");
  // Reported on the check's thread; the queue is replayed on the main thread, where the
  // statistics posts it starts must run.
  auto checked = WhileAlive(this, [this](sdk::DependencyStatus status) {
    if (status == sdk::DependencyStatus::Available)
      AnalyticsReady();
    else
      engine::Log::Error("analytics: not ready: " + std::string(sdk::DependencyStatusName(status)));
  });
  sdk::Services::Analytics().CheckReadiness([checked](sdk::DependencyStatus status) {
    sdk::MainThreadQueue::Post([checked, status] { checked(status); });
  });
  auto& ads = sdk::Services::Ads();
  ads.SetKey(sdk::Setting("adSdkKey"));
  ads.Initialize([] {});
  InitializeRewardedAds();
}

void AdNativePlugins::OnFrame() {
  sdk::MainThreadQueue::Pump();
}

void AdNativePlugins::AnalyticsReady() {
  std::vector<TempString> queued;
  {
    // Setting analytics_ and emptying the queue under one lock means that an event is either in
    // the swapped list or finds the service ready; none is left behind in the queue.
    std::lock_guard lock(waitLock_);
    analytics_ = &sdk::Services::Analytics();
    analytics_->SwitchCollection(true);
    queued.swap(tempWaitInit);
  }
  // Runs after the lock is released: the log methods take waitLock_ again through
  // QueueWhileWaiting, and a std::mutex locked twice by one thread would deadlock.
  for (const auto& event : queued) Replay(event);
}

// Once this returns false the caller may use analytics_ without the lock, because the pointer is
// set once and not cleared afterwards.
bool AdNativePlugins::QueueWhileWaiting(TempString event) {
  std::lock_guard lock(waitLock_);
  if (analytics_) return false;
  tempWaitInit.push_back(std::move(event));
  return true;
}

// Sends a queued event back through its public log method. analytics_ is set by now, so the event
// is logged instead of queued again. The fields read here must match those the log method filled
// in for the same type.
void AdNativePlugins::Replay(const TempString& e) {
  switch (e.type) {
    case TempString::kCustom:
      return LogEvent(e.name, e.pname, e.param);
    case TempString::kLevelUp:
      return LogBaseEventLevelUp(e.param1);
    case TempString::kPay:
      return LogBaseEventPay(e.param3, e.param2);
    case TempString::kLogin:
      return LogBaseEventLogin();
    case TempString::kSignUp:
      return LogBaseEventSignUp();
    case TempString::kGuide:
      return LogBaseEventGuide();
  }
}

// ---- ads

void AdNativePlugins::Tell(const std::string& message) {
  // Without a listener the message is dropped; AddEventListener makes up for a missed availability
  // message by sending the current state.
  if (luaCallBack) luaCallBack(message);
}

void AdNativePlugins::LoadAd() {
  sdk::Services::Ads().Load(adUnitId);
}

engine::Routine AdNativePlugins::LoadAfter(double seconds) {
  co_await engine::Wait::Seconds(seconds);
  LoadAd();
}

void AdNativePlugins::InitializeRewardedAds() {
  sdk::RewardedAds::Handlers handlers;
  handlers.loaded = WhileAlive(this, [this](const std::string&) {
    isAdAvailability = true;
    Tell("ADAvailability|True");
    retryAttempt = 0;
  });
  handlers.loadFailed = WhileAlive(this, [this](const std::string&, const std::string&) {
    isAdAvailability = false;
    Tell("ADAvailability|False");
    // Counted up before the power is taken, so the first failure waits 2^1 = 2 seconds, not 1. The
    // cap of 6 keeps the wait at 64 seconds, and a successful load starts the count over.
    retryAttempt += 1;
    StartRoutine(LoadAfter(std::pow(2.0, std::min(6, retryAttempt))));
  });
  // A closed ad has been used up, so the next one is loaded at once; a failed display does the
  // same.
  handlers.hidden = WhileAlive(this, [this](const std::string&) { LoadAd(); });
  handlers.displayFailed = WhileAlive(this, [this](const std::string&, const std::string&) { LoadAd(); });
  // The message carries a fixed 1, whatever amount the ad service reports.
  handlers.rewardReceived =
      WhileAlive(this, [this](const std::string&, const std::string&, int) { Tell("AdRewarded|1"); });
  sdk::Services::Ads().AddHandlers(std::move(handlers));
  // Comes after AddHandlers so that the result of the first load is heard.
  LoadAd();
}

void AdNativePlugins::ShowRewardAd() {
  // Sent before the readiness test, so the script hears "False" even when there is no ad to show.
  Tell("ADAvailability|False");
  auto& ads = sdk::Services::Ads();
  if (ads.IsReady(adUnitId)) ads.Show(adUnitId);
}

void AdNativePlugins::AddEventListener(std::function<void(std::string)> callback) {
  luaCallBack = std::move(callback);
  // Tells a new listener the present state, since the load may have finished before it registered.
  Tell(std::string("ADAvailability|") + (isAdAvailability ? "True" : "False"));
}

// ---- analytics

void AdNativePlugins::LogEvent(const std::string& name, const std::string& pname, const std::string& param) {
  TempString queued(TempString::kCustom);
  queued.name = name;
  queued.pname = pname;
  queued.param = param;
  if (QueueWhileWaiting(std::move(queued))) return;
  // The value becomes part of the event name: name "level" and param "3" give "level_3", which
  // goes to both the analytics service and the statistics server.
  const std::string event = name + "_" + param;
  analytics_->LogEvent(event, {{EventAnalytics::kParameterValue, param}});
  StartRoutine(OnUpLoadEvent(event));
}

void AdNativePlugins::LogBaseEventLevelUp(int32_t lv) {
  TempString queued(TempString::kLevelUp);
  queued.param1 = lv;
  if (QueueWhileWaiting(std::move(queued))) return;
  analytics_->LogEvent(EventAnalytics::kEventLevelUp, {{EventAnalytics::kParameterLevel, lv}});
}

void AdNativePlugins::LogBaseEventPay(const std::string& isoCurrencyCode, float localizedPrice) {
  TempString queued(TempString::kPay);
  queued.param3 = isoCurrencyCode;
  queued.param2 = localizedPrice;
  if (QueueWhileWaiting(std::move(queued))) return;
  analytics_->LogEvent(EventAnalytics::kEventPurchase,
                       {{EventAnalytics::kParameterCurrency, isoCurrencyCode},
                        {EventAnalytics::kParameterValue, AsWritten(localizedPrice)}});
}

void AdNativePlugins::LogBaseEventLogin() {
  if (QueueWhileWaiting(TempString(TempString::kLogin))) return;
  analytics_->LogEvent(EventAnalytics::kEventLogin, nlohmann::ordered_json::object());
}

void AdNativePlugins::LogBaseEventSignUp() {
  if (QueueWhileWaiting(TempString(TempString::kSignUp))) return;
  analytics_->SetUserProperty(EventAnalytics::kUserPropertySignUpMethod, "Google");
  analytics_->LogEvent(EventAnalytics::kEventSignUp, nlohmann::ordered_json::object());
  StartRoutine(OnUpLoadEvent("sign_up"));
}

void AdNativePlugins::LogBaseEventGuide() {
  if (QueueWhileWaiting(TempString(TempString::kGuide))) return;
  analytics_->LogEvent(EventAnalytics::kEventTutorialComplete, nlohmann::ordered_json::object());
}

// Goes straight to the revenue service and does not wait for the analytics check.
void AdNativePlugins::LogAdjustEvent(float price, const std::string& isoCurrencyCode,
                                     const std::string& eventName) {
  sdk::Services::Revenue().TrackRevenue(eventName, AsWritten(price), isoCurrencyCode);
}

// ---- statistics

std::string AdNativePlugins::EventBody(const std::string& ename, double unixSeconds) {
  // Rounded to the nearest whole second, so 10.6 is sent as 11.
  nlohmann::ordered_json body = {{"event_name", ename}, {"event_time", std::llround(unixSeconds)}};
  return body.dump();
}

// Takes the name by value because the coroutine outlives the call that starts it. The post is
// tried once; a failure is logged and the event is not sent again.
engine::Routine AdNativePlugins::OnUpLoadEvent(std::string ename) {
  auto request = PostRequest::Send(PostRequest::StatisticsUrl("/stat.Events/PlayerEvent"),
                                   EventBody(ename, sdk::UnixTimeNow()), "application/json");
  co_await *request;
  if (request->result() == PostRequest::Result::ConnectionError ||
      request->result() == PostRequest::Result::ProtocolError)
    GM::Log::e(request->error());
}
