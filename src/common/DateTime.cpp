// Calendar arithmetic (days from and to a civil date, after H. Hinnant's public-domain
// algorithms) and the local-time conversions of DateTime.

#include "common/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

// Ticks take the low 62 bits. MaxTicks is about 3.16e18 and 2^62 about 4.61e18, so a valid count
// never touches the two kind bits.
constexpr int64_t kTicksCeiling = int64_t{1} << 62;
constexpr int64_t kTicksMask = kTicksCeiling - 1;
constexpr uint64_t kLocalBit = uint64_t{1} << 63;
constexpr uint64_t kUtcBit = uint64_t{1} << 62;
constexpr int64_t kDaysTo1970 = DateTime::UnixEpochTicks / DateTime::TicksPerDay;

// Days since 0001-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as months of the previous year, so the leap day falls at the end of
  // the shifted year and needs no special case.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March: the fraction 153/5 reproduces the run of 31- and 30-day
  // months, giving 0 for 1 March and 31 for 1 April.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days. For 1970-01-01 the shifted year is 1969: era 4, year 369
  // of the era, day 306 of the year, so 584388 + 135080 - 719468 = 0, and adding kDaysTo1970 gives
  // 719162.
  return era * 146097 + doe - 719468 + kDaysTo1970;
}

// Inverse of DaysFromCivil, by the same March-based year. Day 719162 gives era 4, day 135080 of
// the era, year 369 and day 306, hence month index 10, which is January, and 1970-01-01.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t z = days - kDaysTo1970 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365, so the last day of a leap year
  // does not spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table directly, so it must already be 1 to 12.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Rounds down where C++ division rounds towards zero. One tick before 1970 has to be second -1,
// not second 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Offset of the device's time zone from UTC, in ticks, at a moment given in UTC ticks.
int64_t OffsetAtUtc(int64_t utcTicks) {
  std::time_t t = FloorDiv(utcTicks - DateTime::UnixEpochTicks, DateTime::TicksPerSecond);
  std::tm local{};
  // If the C library cannot convert the moment, local time is taken as equal to UTC.
  if (!localtime_r(&t, &local)) return 0;
  return int64_t{local.tm_gmtoff} * DateTime::TicksPerSecond;
}

// Offset for a local wall-clock time. Near a transition the first guess (the offset at the
// same numbers read as UTC) can be off by the change, so it is refined once; a time in a
// repeated hour takes the offset the refinement settles on.
int64_t OffsetAtLocal(int64_t localTicks) {
  // Say the offset goes from 1 to 2 hours at 01:00 UTC. For local 01:30 the guess reads the offset
  // at 01:30 UTC, 2 hours; the second look, at 23:30 UTC the day before, finds the right one, 1
  // hour.
  const int64_t guess = OffsetAtUtc(localTicks);
  return OffsetAtUtc(localTicks - guess);
}

void CheckRange(int64_t ticks) {
  if (ticks < 0 || ticks > DateTime::MaxTicks) throw std::out_of_range("date-time out of range");
}

}  // namespace

DateTime::DateTime(int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  CheckRange(ticks);
}

DateTime DateTime::FromCalendar(int year, int month, int day, int hour, int minute, int second,
                                DateTimeKind kind) {
  // The order of the tests matters: year and month are checked before DaysInMonth uses them.
  // Second 60 is refused, so leap seconds cannot be expressed.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    throw std::out_of_range("date-time out of range");
  int64_t seconds = int64_t{hour} * 3600 + minute * 60 + second;
  return DateTime(DaysFromCivil(year, month, day) * TicksPerDay + seconds * TicksPerSecond, kind);
}

DateTime DateTime::UtcNow() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // The system clock counts from 1970 in its own unit; the cast brings that to 100-nanosecond
  // ticks and drops any finer part.
  auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(since);
  return DateTime(UnixEpochTicks + ticks.count(), DateTimeKind::Utc);
}

DateTime DateTime::Now() {
  return UtcNow().ToLocalTime();
}

DateTime::Civil DateTime::Date() const {
  Civil c;
  CivilFromDays(ticks_ / TicksPerDay, c.year, c.month, c.day);
  return c;
}

int DateTime::Year() const {
  return Date().year;
}
int DateTime::Month() const {
  return Date().month;
}
int DateTime::Day() const {
  return Date().day;
}
int DateTime::Hour() const {
  // Tick 0 is a midnight, so time fields come from division and remainder alone, with no calendar
  // work.
  return static_cast<int>(ticks_ / (3600 * TicksPerSecond) % 24);
}
int DateTime::Minute() const {
  return static_cast<int>(ticks_ / (60 * TicksPerSecond) % 60);
}
int DateTime::Second() const {
  return static_cast<int>(ticks_ / TicksPerSecond % 60);
}
int DateTime::Millisecond() const {
  return static_cast<int>(ticks_ / TicksPerMillisecond % 1000);
}
// 0001-01-01 was a Monday.
int DateTime::DayOfWeek() const {
  // Day 0 gives 1, Monday. 1970-01-01 is day 719162, and 719163 % 7 = 4, a Thursday.
  return static_cast<int>((ticks_ / TicksPerDay + 1) % 7);
}
int DateTime::DayOfYear() const {
  return static_cast<int>(ticks_ / TicksPerDay - DaysFromCivil(Year(), 1, 1) + 1);
}

DateTime DateTime::AddTicks(int64_t ticks) const {
  // Compares against the room left on each side instead of adding first, so even extreme arguments
  // cannot overflow.
  if ((ticks > 0 && ticks > MaxTicks - ticks_) || (ticks < 0 && ticks < -ticks_))
    throw std::out_of_range("date-time out of range");
  return DateTime(ticks_ + ticks, kind_);
}

DateTime DateTime::AddSeconds(double seconds) const {
  double ticks = std::round(seconds * TicksPerSecond);
  // Written as a negated comparison so that NaN fails it as well. It also keeps the cast to an
  // integer in range; the exact limit is then checked by AddTicks.
  if (!(std::fabs(ticks) <= static_cast<double>(MaxTicks))) throw std::out_of_range("date-time out of range");
  return AddTicks(static_cast<int64_t>(ticks));
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) return *this;
  int64_t utc = ticks_ - OffsetAtLocal(ticks_);
  // A time zone shift at either end of the calendar is clamped to the nearest valid tick, so
  // conversion does not throw there.
  return DateTime(utc < 0 ? 0 : utc > MaxTicks ? MaxTicks : utc, DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  int64_t local = ticks_ + OffsetAtUtc(ticks_);
  return DateTime(local < 0 ? 0 : local > MaxTicks ? MaxTicks : local, DateTimeKind::Local);
}

int64_t DateTime::ToBinary() const {
  switch (kind_) {
    case DateTimeKind::Unspecified:
      return ticks_;
    case DateTimeKind::Utc:
      return static_cast<int64_t>(static_cast<uint64_t>(ticks_) | kUtcBit);
    case DateTimeKind::Local:
      break;
  }
  // Near year 1 east of UTC the moment falls before tick 0: it is kept modulo 2^62.
  int64_t utc = ticks_ - OffsetAtLocal(ticks_);
  // A moment one tick before the start is stored as 2^62 - 1, far above MaxTicks, so FromBinary
  // can tell it from a real count.
  if (utc < 0) utc += kTicksCeiling;
  return static_cast<int64_t>(static_cast<uint64_t>(utc) | kLocalBit);
}

DateTime DateTime::FromBinary(int64_t packed) {
  const auto bits = static_cast<uint64_t>(packed);
  int64_t ticks = packed & kTicksMask;
  if (bits & kLocalBit) {
    // Undoes the wrap of ToBinary: no offset is as large as a day.
    if (ticks > kTicksCeiling - TicksPerDay) ticks -= kTicksCeiling;
    // The offset comes from the device that reads the value, so a value packed in one time zone
    // shows another wall-clock time in a different one, for the same moment.
    int64_t local = ticks + OffsetAtUtc(ticks);
    if (local < 0 || local > MaxTicks) throw std::invalid_argument("packed date-time out of range");
    return DateTime(local, DateTimeKind::Local);
  }
  if (ticks > MaxTicks) throw std::invalid_argument("packed date-time out of range");
  // Bit 63 was tested first, so bit 62 matters only here; a value with both bits set is read as
  // local.
  return DateTime(ticks, bits & kUtcBit ? DateTimeKind::Utc : DateTimeKind::Unspecified);
}
