#pragma once
// The component through which the scripts show rewarded ads and record analytics events:
// one ad unit loaded ahead and reloaded after every use or failure (after 2, 4, 8, 16, 32, 64,
// 64, ... seconds for consecutive failures), ad availability and rewards told to one script
// receiver, events forwarded to the two analytics services, and custom events and sign-ups
// posted to the statistics server ({"event_name":...,"event_time":...}). Events logged before
// the first analytics service is ready wait in a queue and are replayed in order.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/Singleton.h"
#include "engine/Routine.h"

namespace sdk {
class EventAnalytics;
}

// A queued event; `type` selects the event and the fields it uses.
struct TempString {
  static constexpr int kCustom = 0;
  static constexpr int kLevelUp = 2;
  static constexpr int kPay = 3;
  static constexpr int kLogin = 4;
  static constexpr int kSignUp = 5;
  static constexpr int kGuide = 6;

  explicit TempString(int type) : type(type) {}

  int type;
  std::string name, pname, param;  // custom event
  int32_t param1 = 0;              // level
  float param2 = 0;                // amount paid
  std::string param3;              // currency code
};

class AdNativePlugins : public SingletonMono<AdNativePlugins> {
 public:
  bool isAdAvailability = false;

  void InitializeRewardedAds();
  void ShowRewardAd();
  void AddEventListener(std::function<void(std::string)> callback);

  void LogEvent(const std::string& name, const std::string& pname, const std::string& param);
  void LogBaseEventLevelUp(int32_t lv);
  void LogBaseEventPay(const std::string& isoCurrencyCode, float localizedPrice);
  void LogBaseEventLogin();
  void LogBaseEventSignUp();
  void LogBaseEventGuide();
  void LogAdjustEvent(float price, const std::string& isoCurrencyCode, const std::string& eventName);
  engine::Routine OnUpLoadEvent(std::string ename);

  static std::string EventBody(const std::string& ename, double unixSeconds);
  int32_t RetryAttempt() const { return retryAttempt; }

 protected:
  void OnWake() override;
  void OnFrame() override;

 private:
  // True when the event was queued because the analytics service is not ready yet.
  bool QueueWhileWaiting(TempString event);
  void AnalyticsReady();
  void Replay(const TempString& event);
  void Tell(const std::string& message);
  void LoadAd();
  engine::Routine LoadAfter(double seconds);

  std::mutex waitLock_;  // guards analytics_ and tempWaitInit
  sdk::EventAnalytics* analytics_ = nullptr;
  std::vector<TempString> tempWaitInit;
  std::function<void(std::string)> luaCallBack;
  std::string adUnitId;
  int32_t retryAttempt = 0;
};
