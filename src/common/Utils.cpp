#include "common/Utils.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

DateTime Utils::GetDateTimeBySeconds(double seconds) {
  return DateTime().AddSeconds(seconds);
}

std::string Utils::GetTimeString(double seconds) {
  // nearbyint rounds halves to even in the default rounding mode.
  double rounded = std::nearbyint(seconds);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) throw std::out_of_range("time out of range");
  const auto total = static_cast<int32_t>(rounded);
  // Parts of a negative span are negative too, each written as a sign and two digits.
  auto part = [](int32_t value) { return fmt::format("{}{:02}", value < 0 ? "-" : "", std::abs(value)); };
  return part(total / 3600) + ":" + part(total / 60 % 60) + ":" + part(total % 60);
}
