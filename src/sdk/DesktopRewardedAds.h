#pragma once
// The desktop stand-in of the rewarded-ad SDK. Loads follow a repeating script of outcomes
// (setting adFill: "ok", "fail" or a list such as "ok,fail,fail"; default "ok") and finish in
// the next frame; a shown ad plays for adDuration seconds of game time (default 5), then pays
// its reward and closes.

#include <map>
#include <string>
#include <vector>

#include "sdk/RewardedAds.h"

namespace sdk {

class DesktopRewardedAds : public RewardedAds {
 public:
  // Reads the settings; throws std::invalid_argument for a malformed one.
  DesktopRewardedAds();
  DesktopRewardedAds(std::vector<bool> fillScript, double adDuration);

  void SetKey(const std::string& key) override;
  void Initialize(std::function<void()> initialized) override;
  void AddHandlers(Handlers handlers) override;
  void Load(const std::string& adUnitId) override;
  bool IsReady(const std::string& adUnitId) const override;
  void Show(const std::string& adUnitId) override;

  // "ok,fail" → {true, false}; throws std::invalid_argument for anything else.
  static std::vector<bool> ParseFillScript(const std::string& text);

 private:
  template <class F>
  void Each(F&& f);

  std::vector<bool> fillScript_;
  size_t nextFill_ = 0;
  double adDuration_;
  bool keySet_ = false;
  std::vector<Handlers> handlers_;
  std::map<std::string, bool> ready_;
};

}  // namespace sdk
