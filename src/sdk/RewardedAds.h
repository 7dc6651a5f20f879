#pragma once
// The rewarded-ad SDK as the host uses it: one ad unit loaded ahead of time, a ready query,
// show, and the events of the ad's life. Every event is delivered on the main thread.

#include <functional>
#include <string>

namespace sdk {

class RewardedAds {
 public:
  // One set of event handlers; an empty handler is skipped.
  struct Handlers {
    std::function<void(const std::string& adUnitId)> loaded;
    std::function<void(const std::string& adUnitId, const std::string& error)> loadFailed;
    std::function<void(const std::string& adUnitId)> displayed;
    std::function<void(const std::string& adUnitId, const std::string& error)> displayFailed;
    std::function<void(const std::string& adUnitId)> clicked;
    std::function<void(const std::string& adUnitId)> hidden;
    std::function<void(const std::string& adUnitId, const std::string& reward, int amount)> rewardReceived;
    std::function<void(const std::string& adUnitId, double revenue)> revenuePaid;
  };

  virtual ~RewardedAds() = default;

  virtual void SetKey(const std::string& key) = 0;
  virtual void Initialize(std::function<void()> initialized) = 0;
  // Every set attached receives every event, so attaching a set twice delivers twice.
  virtual void AddHandlers(Handlers handlers) = 0;
  virtual void Load(const std::string& adUnitId) = 0;
  virtual bool IsReady(const std::string& adUnitId) const = 0;
  virtual void Show(const std::string& adUnitId) = 0;
};

}  // namespace sdk
