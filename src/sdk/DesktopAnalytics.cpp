/*
 * Turns analytics calls into records appended to a JsonLines output, and imitates the readiness
 * check with a delayed callback on a thread of its own. Events and user properties are recorded
 * only while collection is on; it starts off, so SwitchCollection(true) has to come first. Revenue
 * records have no such gate. The mutex guards the collection flag and the list of check threads,
 * and is released before a record is appended.
 */
#include "sdk/DesktopAnalytics.h"

#include <chrono>
#include <condition_variable>
#include <stdexcept>

#include "sdk/Setting.h"

namespace sdk {

std::string_view DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "available";
    case DependencyStatus::Missing:
      return "missing";
    case DependencyStatus::Disabled:
      return "disabled";
    case DependencyStatus::UpdateRequired:
      return "update required";
    case DependencyStatus::Unavailable:
      return "unavailable";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return "unavailable";
}

// Empty text, as from an unset setting, counts as ok. The match is exact and case-sensitive, so
// "OK" throws.
DependencyStatus DesktopEventAnalytics::ParseStatus(const std::string& text) {
  if (text.empty() || text == "ok") return DependencyStatus::Available;
  if (text == "missing") return DependencyStatus::Missing;
  if (text == "disabled") return DependencyStatus::Disabled;
  if (text == "update") return DependencyStatus::UpdateRequired;
  if (text == "unavailable") return DependencyStatus::Unavailable;
  throw std::invalid_argument("analyticsReady expects ok, missing, disabled, update or unavailable, not '" +
                              text + "'");
}

DesktopEventAnalytics::DesktopEventAnalytics(std::shared_ptr<JsonLines> out)
    : DesktopEventAnalytics(std::move(out), ParseStatus(Setting("analyticsReady")),
                            SecondsSetting("analyticsDelay", 0)) {}

DesktopEventAnalytics::DesktopEventAnalytics(std::shared_ptr<JsonLines> out, DependencyStatus status,
                                             double delaySeconds)
    : out_(std::move(out)), status_(status), delaySeconds_(delaySeconds) {}

// Each jthread is asked to stop and then joined, so a callback already running delays destruction
// until it returns. A callback must not destroy this object itself, since its thread would then
// have to join itself.
DesktopEventAnalytics::~DesktopEventAnalytics() {
  checks_.clear();  // stops and joins the checks before the members they read go
}

void DesktopEventAnalytics::CheckReadiness(std::function<void(DependencyStatus)> done) {
  std::lock_guard lock(mutex_);
  // The thread stays in checks_ after it finishes, until the destructor clears the list. Even with
  // a delay of 0 the callback runs on this thread, not on the caller's.
  checks_.emplace_back([this, done = std::move(done)](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock wait(m);
    // Nothing notifies this condition variable and the predicate is always false, so the wait ends
    // only by timeout or by a stop request. The stop-token overload exists only on
    // condition_variable_any, hence that type.
    cv.wait_for(wait, stop, std::chrono::duration<double>(delaySeconds_), [] { return false; });
    // A stop during the delay means done is never called.
    if (!stop.stop_requested()) done(status_);
  });
}

void DesktopEventAnalytics::SwitchCollection(bool enabled) {
  std::lock_guard lock(mutex_);
  collecting_ = enabled;
}

void DesktopEventAnalytics::LogEvent(std::string_view name, const Parameters& parameters) {
  {
    std::lock_guard lock(mutex_);
    // Events logged while collection is off are dropped, not kept for later.
    if (!collecting_) return;
  }
  // Null parameters are written as an empty object, so a reader of the records finds an object
  // there even for an event without any.
  out_->Append({{"service", "events"},
                {"name", name},
                {"parameters", parameters.is_null() ? Parameters::object() : parameters},
                {"time", UnixTimeNow()}});
}

void DesktopEventAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
  {
    std::lock_guard lock(mutex_);
    if (!collecting_) return;
  }
  // The property becomes the single entry of parameters, while the record's own name is the fixed
  // "user_property".
  out_->Append({{"service", "events"},
                {"name", "user_property"},
                {"parameters", {{name, value}}},
                {"time", UnixTimeNow()}});
}

void DesktopRevenueAnalytics::TrackRevenue(std::string_view eventToken, double revenue,
                                           std::string_view currency) {
  out_->Append({{"service", "revenue"},
                {"name", eventToken},
                {"parameters", {{"revenue", revenue}, {"currency", currency}}},
                {"time", UnixTimeNow()}});
}

}  // namespace sdk
