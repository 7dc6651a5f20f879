/*
 * Imitates an ad SDK by queueing its answers on MainThreadQueue, so no handler runs inside the
 * call that caused it. Load draws a scripted outcome at once but records it in ready_ only when
 * its deferred action runs; Show uses up that entry and queues the events that follow. The actions
 * queued by Load and Show capture this, so the object must outlive them or the queue must be
 * cleared first.
 */
#include "sdk/DesktopRewardedAds.h"

#include <stdexcept>

#include "engine/Log.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/Setting.h"

namespace sdk {

// The only normal exit is after a word has been stored, so the script is never empty, which Load's
// modulo relies on. "ok," throws, because the text after the comma is an empty word.
std::vector<bool> DesktopRewardedAds::ParseFillScript(const std::string& text) {
  std::vector<bool> script;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word != "ok" && word != "fail")
      throw std::invalid_argument("adFill expects ok and fail separated by commas, not '" + text + "'");
    script.push_back(word == "ok");
    if (comma == std::string::npos) return script;
    start = comma + 1;
  }
}

DesktopRewardedAds::DesktopRewardedAds()
    : DesktopRewardedAds(ParseFillScript(Setting("adFill").empty() ? "ok" : Setting("adFill")),
                         SecondsSetting("adDuration", 5)) {}

DesktopRewardedAds::DesktopRewardedAds(std::vector<bool> fillScript, double adDuration)
    : fillScript_(std::move(fillScript)), adDuration_(adDuration) {}

template <class F>
void DesktopRewardedAds::Each(F&& f) {
  // Walks a copy, since a handler may call AddHandlers and growing handlers_ would invalidate the
  // loop; a set added that way first sees the next event.
  for (const auto& h : std::vector(handlers_)) f(h);
}

void DesktopRewardedAds::SetKey(const std::string& key) {
  keySet_ = !key.empty();
}

void DesktopRewardedAds::Initialize(std::function<void()> initialized) {
  if (!keySet_) engine::Log::Warning("rewarded ads: initialised without an SDK key (setting adSdkKey)");
  MainThreadQueue::Defer(0, [initialized = std::move(initialized)] {
    if (initialized) initialized();
  });
}

void DesktopRewardedAds::AddHandlers(Handlers handlers) {
  handlers_.push_back(std::move(handlers));
}

void DesktopRewardedAds::Load(const std::string& adUnitId) {
  // Drawn at the call and shared by all ad units: with "ok,fail,fail" nextFill_ goes 0, 1, 2, 0,
  // so the fourth load fills again.
  const bool fills = fillScript_[nextFill_];
  nextFill_ = (nextFill_ + 1) % fillScript_.size();
  MainThreadQueue::Defer(0, [this, adUnitId, fills] {
    // Set before the handlers run, so a loaded handler can call Show straight away.
    ready_[adUnitId] = fills;
    if (fills)
      Each([&](const Handlers& h) {
        if (h.loaded) h.loaded(adUnitId);
      });
    else
      Each([&](const Handlers& h) {
        if (h.loadFailed) h.loadFailed(adUnitId, "no fill");
      });
  });
}

bool DesktopRewardedAds::IsReady(const std::string& adUnitId) const {
  auto it = ready_.find(adUnitId);
  return it != ready_.end() && it->second;
}

void DesktopRewardedAds::Show(const std::string& adUnitId) {
  if (!IsReady(adUnitId)) {
    MainThreadQueue::Defer(0, [this, adUnitId] {
      Each([&](const Handlers& h) {
        if (h.displayFailed) h.displayFailed(adUnitId, "no ad loaded");
      });
    });
    return;
  }
  ready_[adUnitId] = false;  // an ad is shown once
  MainThreadQueue::Defer(0, [this, adUnitId] {
    Each([&](const Handlers& h) {
      if (h.displayed) h.displayed(adUnitId);
    });
  });
  // Even with a duration of 0 this runs after displayed, because the queue breaks ties by sequence
  // number.
  MainThreadQueue::Defer(adDuration_, [this, adUnitId] {
    Each([&](const Handlers& h) {
      if (h.rewardReceived) h.rewardReceived(adUnitId, "reward", 1);
    });
    Each([&](const Handlers& h) {
      if (h.revenuePaid) h.revenuePaid(adUnitId, 0.01);
    });
    Each([&](const Handlers& h) {
      if (h.hidden) h.hidden(adUnitId);
    });
  });
}

}  // namespace sdk
