/*
 * Implements a moment stored as wall-clock ticks plus a whole-minute offset, with UTC derived by
 * subtracting the offset. Conversions go through UTC and then build a new value, and arithmetic
 * moves the clock and keeps the offset. Results pass through a constructor, which is where the
 * offset and calendar limits are enforced. Parsing walks the text with one cursor, whose position
 * also goes into the error message.
 */
#include "base/DateTimeOffset.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace base {

namespace {

constexpr int64_t kTicksPerMinute = 60 * DateTime::TicksPerSecond;

// Both ends are inclusive: 840 minutes passes and 841 throws.
void CheckOffset(int minutes) {
  if (minutes < -DateTimeOffset::MaxOffsetMinutes || minutes > DateTimeOffset::MaxOffsetMinutes)
    throw std::invalid_argument("an offset from UTC must be within 14 hours (got " + std::to_string(minutes) +
                                " minutes)");
}

// A valid clock can still fail here: 0001-01-01T00:00 at +08:00 lies eight hours before the first
// representable UTC moment.
void CheckMoment(int64_t utcTicks) {
  if (utcTicks < 0 || utcTicks > DateTime::MaxTicks)
    throw std::out_of_range("the moment in UTC falls outside 0001-01-01 to 9999-12-31");
}

// C++ division truncates toward zero, so one is subtracted when there is a remainder and the signs
// differ: -1 by 10 gives -1, while -20 by 10 stays -2.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The UTC moment `count` units of `ticksPerUnit` after the Unix epoch; `unit` names them in
// the message of a moment outside the calendar.
DateTimeOffset FromUnixTime(int64_t count, int64_t ticksPerUnit, const char* unit) {
  // The limits are divided rather than the count multiplied, so a huge count is refused before the
  // multiplication below could overflow.
  if (count < -DateTime::UnixEpochTicks / ticksPerUnit ||
      count > (DateTime::MaxTicks - DateTime::UnixEpochTicks) / ticksPerUnit)
    throw std::out_of_range("unix time " + std::to_string(count) + " " + unit +
                            " falls outside the calendar");
  return DateTimeOffset(DateTime(DateTime::UnixEpochTicks + count * ticksPerUnit, DateTimeKind::Utc), 0);
}

// The device's offset, in whole minutes, at a moment in UTC.
int LocalOffsetAt(int64_t utcTicks) {
  const DateTime local = DateTime(utcTicks, DateTimeKind::Utc).ToLocalTime();
  // Rounds down, so a difference of minus 296 minutes and 2 seconds becomes -297.
  return static_cast<int>(FloorDiv(local.Ticks() - utcTicks, kTicksPerMinute));
}

}  // namespace

DateTimeOffset::DateTimeOffset(DateTime clock, int offsetMinutes)
    : clockTicks_(clock.Ticks()), offsetMinutes_(offsetMinutes) {
  CheckOffset(offsetMinutes);
  // A UTC clock already fixes the moment; another offset would shift it.
  if (clock.Kind() == DateTimeKind::Utc && offsetMinutes != 0)
    throw std::invalid_argument("a UTC time takes the offset +00:00 (got " + std::to_string(offsetMinutes) +
                                " minutes)");
  // Needs both members set, since UtcTicks combines them.
  CheckMoment(UtcTicks());
}

DateTimeOffset::DateTimeOffset(DateTime value) : clockTicks_(value.Ticks()) {
  if (value.Kind() == DateTimeKind::Utc) return;
  const int64_t utc = value.ToUniversalTime().Ticks();
  // The offset is looked up by UTC moment because it can change during the year.
  offsetMinutes_ = LocalOffsetAt(utc);
  CheckMoment(UtcTicks());
}

DateTimeOffset DateTimeOffset::Now() {
  return UtcNow().ToLocalTime();
}

DateTimeOffset DateTimeOffset::ToLocalTime() const {
  return ToOffset(LocalOffsetAt(UtcTicks()));
}

DateTimeOffset DateTimeOffset::UtcNow() {
  return DateTimeOffset(DateTime::UtcNow(), 0);
}

DateTimeOffset DateTimeOffset::FromUnixTimeSeconds(int64_t seconds) {
  return FromUnixTime(seconds, DateTime::TicksPerSecond, "s");
}

DateTimeOffset DateTimeOffset::FromUnixTimeMilliseconds(int64_t ms) {
  return FromUnixTime(ms, DateTime::TicksPerMillisecond, "ms");
}

int64_t DateTimeOffset::ToUnixTimeSeconds() const {
  // Rounding down puts a moment half a second before the epoch at -1, not 0.
  return FloorDiv(UtcTicks() - DateTime::UnixEpochTicks, DateTime::TicksPerSecond);
}

int64_t DateTimeOffset::ToUnixTimeMilliseconds() const {
  return FloorDiv(UtcTicks() - DateTime::UnixEpochTicks, DateTime::TicksPerMillisecond);
}

DateTimeOffset DateTimeOffset::ToOffset(int offsetMinutes) const {
  CheckOffset(offsetMinutes);
  const int64_t clock = UtcTicks() + int64_t{offsetMinutes} * kTicksPerMinute;
  if (clock < 0 || clock > DateTime::MaxTicks)
    throw std::out_of_range("the wall-clock time at that offset falls outside the calendar");
  // The clock is passed without the UTC kind; with it, the constructor would reject a non-zero
  // offset.
  return DateTimeOffset(DateTime(clock), offsetMinutes);
}

DateTimeOffset DateTimeOffset::AddTicks(int64_t ticks) const {
  // The offset is not looked up again, so a result beyond a clock change keeps the old one.
  return DateTimeOffset(ClockTime().AddTicks(ticks), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddSeconds(double seconds) const {
  return DateTimeOffset(ClockTime().AddSeconds(seconds), offsetMinutes_);
}

std::string DateTimeOffset::ToString() const {
  const DateTime c = ClockTime();
  char text[48];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", c.Year(), c.Month(), c.Day(),
                        c.Hour(), c.Minute(), c.Second());
  std::string out(text, static_cast<size_t>(n));
  if (int64_t fraction = clockTicks_ % DateTime::TicksPerSecond; fraction != 0) {
    // Padding to seven digits keeps leading zeros; trimming then turns ".5000000" into ".5". A
    // non-zero fraction guarantees a digit that stops the loop.
    std::snprintf(text, sizeof text, ".%07lld", static_cast<long long>(fraction));
    std::string f(text);
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  // The sign is split off so that -90 prints as -01:30; dividing -90 directly would make both
  // parts negative.
  const int m = offsetMinutes_ < 0 ? -offsetMinutes_ : offsetMinutes_;
  std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinutes_ < 0 ? '-' : '+', m / 60, m % 60);
  return out + text;
}

DateTimeOffset DateTimeOffset::Parse(std::string_view s) {
  size_t at = 0;
  // Throws on each call; the declared return type merely allows "return fail(...)" below. The
  // cursor is captured by reference, so the message reports its current place, counted from 1.
  auto fail = [&](const std::string& what) -> DateTimeOffset {
    throw std::invalid_argument("bad date-time \"" + std::string(s) + "\" at character " +
                                std::to_string(at + 1) + ": " + what);
  };
  auto digits = [&](int count) {
    int v = 0;
    for (int i = 0; i < count; ++i, ++at) {
      if (at >= s.size() || s[at] < '0' || s[at] > '9') fail("expected a digit");
      v = v * 10 + (s[at] - '0');
    }
    return v;
  };
  auto expect = [&](char c) {
    if (at >= s.size() || s[at] != c) fail(std::string("expected '") + c + "'");
    ++at;
  };
  const int year = digits(4);
  expect('-');
  const int month = digits(2);
  expect('-');
  const int day = digits(2);
  if (at < s.size() && (s[at] == 't' || s[at] == ' ')) {
    ++at;
  } else {
    // Accepts the capital T, or fails with a message that names it.
    expect('T');
  }
  const int hour = digits(2);
  expect(':');
  const int minute = digits(2);
  expect(':');
  const int second = digits(2);
  int64_t fraction = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    int count = 0;
    // Each digit is worth a tenth of the one before: ".25" adds two tenths and five hundredths of
    // a second.
    int64_t scale = DateTime::TicksPerSecond;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      if (++count > 7) fail("more than seven fraction digits");
      scale /= 10;
      fraction += (s[at] - '0') * scale;
      ++at;
    }
    if (count == 0) fail("expected a digit");
  }
  int offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const int sign = s[at] == '-' ? -1 : 1;
    ++at;
    const int h = digits(2);
    expect(':');
    const int m = digits(2);
    if (m > 59) fail("minutes of an offset are 00 to 59");
    // The sign covers hours and minutes: "-01:30" gives -90. The 14-hour limit is left to the
    // constructor.
    offset = sign * (h * 60 + m);
  } else {
    fail("expected 'Z' or an offset such as +08:00");
  }
  if (at != s.size()) fail("unexpected text after the offset");
  DateTime clock;
  try {
    clock = DateTime::FromCalendar(year, month, day, hour, minute, second);
  } catch (const std::out_of_range&) {
    // The failing field is not known here, so the message points at the first character.
    at = 0;
    fail("no such date or time");
  }
  try {
    return DateTimeOffset(clock.AddTicks(fraction), offset);
  } catch (const std::invalid_argument& e) {
    // A refused offset has the six-character form "+hh:mm", so this moves back to its sign:
    // character 20 in "2026-12-24T20:52:00+15:00".
    at = s.size() - 6;
    return fail(e.what());
  }
}

}  // namespace base
