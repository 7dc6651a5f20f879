#pragma once
// A moment as a wall-clock time together with its offset from UTC, in whole minutes within
// +-14 hours ("2026-12-24T20:52:00+08:00"). Two values are equal when they name the same
// moment, whatever their offsets; EqualsExact also compares the offsets.
//
// Text form (ToString, Parse): ISO 8601 "YYYY-MM-DDThh:mm:ss", an optional fraction of up to
// seven digits, then "Z" or "+hh:mm" / "-hh:mm".

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace base {

class DateTimeOffset {
 public:
  static constexpr int MaxOffsetMinutes = 14 * 60;

  // 0001-01-01T00:00:00+00:00.
  DateTimeOffset() = default;
  // `clock` is the wall-clock time at the offset. Throws std::invalid_argument for an offset
  // out of range, or a UTC `clock` with a non-zero offset; std::out_of_range when the moment
  // in UTC falls outside the calendar.
  DateTimeOffset(DateTime clock, int offsetMinutes);
  // A UTC value at +00:00; a local or unspecified one at the device's offset for that time.
  explicit DateTimeOffset(DateTime value);

  static DateTimeOffset Now();
  static DateTimeOffset UtcNow();
  static DateTimeOffset FromUnixTimeSeconds(int64_t seconds);
  static DateTimeOffset FromUnixTimeMilliseconds(int64_t milliseconds);
  // Throws std::invalid_argument naming the offending character's position.
  static DateTimeOffset Parse(std::string_view text);

  // The wall-clock time (unspecified kind).
  DateTime ClockTime() const { return DateTime(clockTicks_); }
  DateTime UtcDateTime() const { return DateTime(UtcTicks(), DateTimeKind::Utc); }
  DateTime LocalDateTime() const { return UtcDateTime().ToLocalTime(); }
  int OffsetMinutes() const { return offsetMinutes_; }
  int64_t Ticks() const { return clockTicks_; }
  int64_t UtcTicks() const { return clockTicks_ - int64_t{offsetMinutes_} * 60 * DateTime::TicksPerSecond; }

  // Whole seconds (or milliseconds) since 1970-01-01T00:00:00Z, rounded down.
  int64_t ToUnixTimeSeconds() const;
  int64_t ToUnixTimeMilliseconds() const;

  // The same moment at another offset.
  DateTimeOffset ToOffset(int offsetMinutes) const;
  DateTimeOffset ToUniversalTime() const { return ToOffset(0); }
  // The same moment at the device's offset of that moment (in the hour repeated when the
  // clocks go back, the wall-clock time alone would not say which offset).
  DateTimeOffset ToLocalTime() const;
  DateTimeOffset AddSeconds(double seconds) const;
  DateTimeOffset AddTicks(int64_t ticks) const;

  std::string ToString() const;

  bool operator==(const DateTimeOffset& o) const { return UtcTicks() == o.UtcTicks(); }
  std::strong_ordering operator<=>(const DateTimeOffset& o) const { return UtcTicks() <=> o.UtcTicks(); }
  bool EqualsExact(const DateTimeOffset& o) const {
    return clockTicks_ == o.clockTicks_ && offsetMinutes_ == o.offsetMinutes_;
  }

 private:
  int64_t clockTicks_ = 0;
  int offsetMinutes_ = 0;
};

}  // namespace base
