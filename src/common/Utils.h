#pragma once
// Utils: static helpers for the scripts (scene objects, files, sprites, time formatting).

#include <string>

#include "common/DateTime.h"

class Utils {
 public:
  // The first moment of year 1 plus `seconds`, unspecified kind; throws std::out_of_range
  // when that leaves the date-time range.
  static DateTime GetDateTimeBySeconds(double seconds);
  // "hh:mm:ss" with hours counting whole days too (90000 gives "25:00:00"); seconds are
  // rounded to the nearest whole number, halves to even. Throws std::out_of_range when the
  // rounded value is not a 32-bit integer.
  static std::string GetTimeString(double seconds);
};
