#pragma once
// The scripts' date-time value: a count of 100-nanosecond ticks since 0001-01-01 00:00:00
// (proleptic Gregorian calendar) and a kind. Local values are wall-clock times of the
// device's time zone (the TZ rules of the C library).
//
// Packed 64-bit form (ToBinary / FromBinary): bits 0-61 the tick count, bits 62-63 the kind
// (00 unspecified, 01 UTC, 10 local). A local value stores the ticks of the same moment in
// UTC, modulo 2^62, and reading turns them back into the device's local time.

#include <cstdint>

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
 public:
  static constexpr int64_t TicksPerMillisecond = 10'000;
  static constexpr int64_t TicksPerSecond = 10'000'000;
  static constexpr int64_t TicksPerDay = 86'400 * TicksPerSecond;
  static constexpr int64_t MaxTicks = 3'652'059 * TicksPerDay - 1;  // 9999-12-31 23:59:59.9999999
  static constexpr int64_t UnixEpochTicks = 719'162 * TicksPerDay;  // 1970-01-01 00:00:00

  // 0001-01-01 00:00:00, unspecified.
  DateTime() = default;
  // Throws std::out_of_range outside 0..MaxTicks.
  explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // Throws std::out_of_range for a date or time that does not exist.
  static DateTime FromCalendar(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                               DateTimeKind kind = DateTimeKind::Unspecified);
  static DateTime Now();
  static DateTime UtcNow();

  int64_t Ticks() const { return ticks_; }
  DateTimeKind Kind() const { return kind_; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Millisecond() const;
  // 0 for Sunday to 6 for Saturday.
  int DayOfWeek() const;
  int DayOfYear() const;

  // Both keep the kind and throw std::out_of_range when the result leaves the range.
  DateTime AddTicks(int64_t ticks) const;
  // Rounds to the nearest tick.
  DateTime AddSeconds(double seconds) const;

  // An unspecified value counts as local for ToUniversalTime and as UTC for ToLocalTime.
  DateTime ToUniversalTime() const;
  DateTime ToLocalTime() const;

  int64_t ToBinary() const;
  // Throws std::invalid_argument when the ticks are out of range.
  static DateTime FromBinary(int64_t packed);

  bool operator==(const DateTime&) const = default;

 private:
  struct Civil {
    int year, month, day;
  };
  Civil Date() const;

  int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};
