#pragma once
// The two analytics services. The first logs named events with parameters and user
// properties once its readiness check has passed; the second tracks revenue events.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sdk {

enum class DependencyStatus { Available, Missing, Disabled, UpdateRequired, Unavailable };
std::string_view DependencyStatusName(DependencyStatus status);

class EventAnalytics {
 public:
  // The service's standard event, parameter and user property names.
  static constexpr std::string_view kEventLevelUp = "level_up";
  static constexpr std::string_view kEventPurchase = "purchase";
  static constexpr std::string_view kEventLogin = "login";
  static constexpr std::string_view kEventSignUp = "sign_up";
  static constexpr std::string_view kEventTutorialComplete = "tutorial_complete";
  static constexpr std::string_view kParameterLevel = "level";
  static constexpr std::string_view kParameterCurrency = "currency";
  static constexpr std::string_view kParameterValue = "value";
  static constexpr std::string_view kUserPropertySignUpMethod = "sign_up_method";

  using Parameters = nlohmann::ordered_json;  // an object: name → value, in order

  virtual ~EventAnalytics() = default;

  // A background task; `done` may run on another thread.
  virtual void CheckReadiness(std::function<void(DependencyStatus)> done) = 0;
  virtual void SwitchCollection(bool enabled) = 0;
  virtual void LogEvent(std::string_view name, const Parameters& parameters) = 0;
  virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
};

class RevenueAnalytics {
 public:
  virtual ~RevenueAnalytics() = default;
  virtual void TrackRevenue(std::string_view eventToken, double revenue, std::string_view currency) = 0;
};

}  // namespace sdk
