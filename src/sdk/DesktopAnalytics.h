#pragma once
// Desktop stand-ins of the two analytics services. Each event becomes one JSON line
//   {"service":"events","name":"level_up","parameters":{"level":3},"time":1767000000.123}
// in <persistent data>/analytics.jsonl ("service" is "events" or "revenue"). The readiness
// check ends after analyticsDelay seconds (default 0) on its own thread, with the status of
// setting analyticsReady ("ok", default, or a failure: missing, disabled, update, unavailable).

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/Analytics.h"
#include "sdk/JsonLines.h"

namespace sdk {

class DesktopEventAnalytics : public EventAnalytics {
 public:
  // Reads the settings; throws std::invalid_argument for a malformed one.
  explicit DesktopEventAnalytics(std::shared_ptr<JsonLines> out);
  DesktopEventAnalytics(std::shared_ptr<JsonLines> out, DependencyStatus status, double delaySeconds);
  ~DesktopEventAnalytics() override;

  void CheckReadiness(std::function<void(DependencyStatus)> done) override;
  void SwitchCollection(bool enabled) override;
  void LogEvent(std::string_view name, const Parameters& parameters) override;
  void SetUserProperty(std::string_view name, std::string_view value) override;

  static DependencyStatus ParseStatus(const std::string& text);

 private:
  std::shared_ptr<JsonLines> out_;
  DependencyStatus status_;
  double delaySeconds_;
  std::mutex mutex_;
  bool collecting_ = false;
  std::vector<std::jthread> checks_;
};

class DesktopRevenueAnalytics : public RevenueAnalytics {
 public:
  explicit DesktopRevenueAnalytics(std::shared_ptr<JsonLines> out) : out_(std::move(out)) {}
  void TrackRevenue(std::string_view eventToken, double revenue, std::string_view currency) override;

 private:
  std::shared_ptr<JsonLines> out_;
};

}  // namespace sdk
