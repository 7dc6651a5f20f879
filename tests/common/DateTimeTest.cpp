// The date-time value: calendar fields, arithmetic, the packed form and local time.

#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/TimeZone.h"

namespace {

// Pins the calendar arithmetic, the rounding and the 64-bit packed form of DateTime with literal
// numbers. A tick is 100 nanoseconds and tick 0 is the start of year 1. The packed form keeps
// ticks in the low 62 bits and the kind in the top two: 00 unspecified, 01 UTC, 10 or 11 local.
// Local values are packed as their UTC moment, so the tests that depend on an offset put a
// TimeZone object in force first and keep it alive through the conversions.
TEST(DateTimeTest, CalendarFields) {
  // The added amount is 1234 * 10,000 / 10 = 1,234,000 ticks, or 123.4 ms, so Millisecond() has a
  // fraction to drop and must give 123.
  DateTime t =
      DateTime::FromCalendar(2024, 2, 29, 13, 45, 30).AddTicks(1234 * DateTime::TicksPerMillisecond / 10);
  EXPECT_EQ(t.Year(), 2024);
  EXPECT_EQ(t.Month(), 2);
  EXPECT_EQ(t.Day(), 29);
  EXPECT_EQ(t.Hour(), 13);
  EXPECT_EQ(t.Minute(), 45);
  EXPECT_EQ(t.Second(), 30);
  EXPECT_EQ(t.Millisecond(), 123);
  EXPECT_EQ(t.DayOfWeek(), 4);  // a Thursday
  // 31 days of January plus 29 of February.
  EXPECT_EQ(t.DayOfYear(), 60);
  EXPECT_EQ(t.Kind(), DateTimeKind::Unspecified);

  EXPECT_EQ(DateTime::FromCalendar(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
  // The literal is 719,162 days of 864,000,000,000 ticks each, and it checks the constant
  // independently of the class.
  EXPECT_EQ(DateTime::FromCalendar(1970, 1, 1).Ticks(), 621355968000000000);
  DateTime last(DateTime::MaxTicks);
  EXPECT_EQ(last.Year(), 9999);
  EXPECT_EQ(last.Month(), 12);
  EXPECT_EQ(last.Day(), 31);
  EXPECT_EQ(last.Hour(), 23);
  EXPECT_EQ(DateTime().DayOfWeek(), 1);  // 0001-01-01 was a Monday
}

// Covers dates missing from the calendar, then tick counts outside 0 to MaxTicks, whether they are
// given directly or reached by adding.
TEST(DateTimeTest, RejectsWhatDoesNotExist) {
  EXPECT_THROW(DateTime::FromCalendar(2023, 2, 29), std::out_of_range);
  EXPECT_THROW(DateTime::FromCalendar(0, 1, 1), std::out_of_range);
  EXPECT_THROW(DateTime::FromCalendar(2023, 4, 31), std::out_of_range);
  EXPECT_THROW(DateTime::FromCalendar(2023, 1, 1, 24), std::out_of_range);
  EXPECT_THROW(DateTime(-1), std::out_of_range);
  EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), std::out_of_range);
  EXPECT_THROW(DateTime().AddSeconds(-1), std::out_of_range);
  EXPECT_THROW(DateTime(DateTime::MaxTicks).AddTicks(1), std::out_of_range);
  // This many seconds cannot be held as 64-bit ticks, and converting such a double to an integer
  // is undefined in C++, so the range has to be checked on the floating-point value.
  EXPECT_THROW(DateTime().AddSeconds(1e300), std::out_of_range);
}

// 0.00000004 s is 0.4 of a tick and becomes 0, while 0.00000006 s is 0.6 of a tick and becomes 1;
// truncation would give 0 for both.
TEST(DateTimeTest, AddSecondsRoundsToTheNearestTick) {
  EXPECT_EQ(DateTime().AddSeconds(1.5).Ticks(), 15'000'000);
  EXPECT_EQ(DateTime().AddSeconds(0.00000004).Ticks(), 0);
  EXPECT_EQ(DateTime().AddSeconds(0.00000006).Ticks(), 1);
}

TEST(DateTimeTest, PackedFormOfUnspecifiedAndUtc) {
  const DateTime epoch = DateTime::FromCalendar(1970, 1, 1);
  EXPECT_EQ(epoch.ToBinary(), 621355968000000000);
  const DateTime utc(epoch.Ticks(), DateTimeKind::Utc);
  // MaxTicks is below 2^62, so adding the UTC bit never disturbs the tick bits.
  EXPECT_EQ(utc.ToBinary(), 621355968000000000 + (int64_t{1} << 62));
  for (const DateTime& t : {epoch, utc, DateTime(), DateTime(DateTime::MaxTicks, DateTimeKind::Utc)})
    EXPECT_EQ(DateTime::FromBinary(t.ToBinary()), t);
}

TEST(DateTimeTest, PackedLocalValueHoldsTheUtcMoment) {
  // POSIX zone strings count hours west of Greenwich as positive, hence the minus sign for an
  // eastern zone.
  testsupport::TimeZone zone("<+03>-3");  // three hours east of UTC, no daylight saving
  // 03:00 local at +3 is midnight UTC, so the tick bits must equal those of the 1970 epoch.
  const DateTime local = DateTime::FromCalendar(1970, 1, 1, 3, 0, 0, DateTimeKind::Local);
  const int64_t packed = local.ToBinary();
  // Compared as unsigned because the local bit is the sign bit and makes the packed number
  // negative.
  EXPECT_EQ(static_cast<uint64_t>(packed), (uint64_t{1} << 63) | 621355968000000000u);
  EXPECT_EQ(DateTime::FromBinary(packed), local);
  // The moment before year 1 in UTC is kept modulo 2^62 and read back.
  const DateTime first(0, DateTimeKind::Local);
  // Three hours are 108,000,000,000 ticks, so the stored amount is 2^62 minus that. It lies above
  // MaxTicks and must be read as a negative moment, not refused.
  EXPECT_EQ(DateTime::FromBinary(first.ToBinary()), first);
  // Bits 11 read as local too.
  EXPECT_EQ(
      DateTime::FromBinary(static_cast<int64_t>(static_cast<uint64_t>(packed) | (uint64_t{1} << 62))).Kind(),
      DateTimeKind::Local);
}

TEST(DateTimeTest, LocalValueReadInAnotherZoneShowsThatZonesTime) {
  int64_t packed;
  {
    // This zone object's lifetime ends with the block, so packing happens at +3 and reading at -5.
    testsupport::TimeZone zone("<+03>-3");
    packed = DateTime::FromCalendar(2020, 6, 1, 12, 0, 0, DateTimeKind::Local).ToBinary();
  }
  testsupport::TimeZone zone("<-05>5");
  DateTime read = DateTime::FromBinary(packed);
  // 12:00 at +3 is 09:00 UTC, which is 04:00 at -5.
  EXPECT_EQ(read.Hour(), 4);
  EXPECT_EQ(read.Kind(), DateTimeKind::Local);
}

TEST(DateTimeTest, LocalAndUniversalConversions) {
  // One hour east of UTC in winter and two in summer, with the change on the last Sundays of March
  // and October.
  testsupport::TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // FromCalendar yields an unspecified kind by default, so the ticks are wrapped again to mark
  // them as UTC.
  const DateTime winter(DateTime::FromCalendar(2021, 1, 15, 12).Ticks(), DateTimeKind::Utc);
  EXPECT_EQ(winter.ToLocalTime().Hour(), 13);
  const DateTime summer(DateTime::FromCalendar(2021, 7, 15, 12).Ticks(), DateTimeKind::Utc);
  EXPECT_EQ(summer.ToLocalTime().Hour(), 14);
  EXPECT_EQ(summer.ToLocalTime().ToUniversalTime(), summer);
  // Unspecified counts as UTC for ToLocalTime and as local for ToUniversalTime.
  EXPECT_EQ(DateTime(summer.Ticks()).ToLocalTime().Hour(), 14);
  // 12:00 taken as summer local time, two hours ahead, is 10:00 UTC.
  EXPECT_EQ(DateTime(summer.Ticks()).ToUniversalTime().Hour(), 10);
}

TEST(DateTimeTest, OutOfRangePackedValuesAreRefused) {
  EXPECT_THROW(DateTime::FromBinary(DateTime::MaxTicks + 1), std::invalid_argument);
  EXPECT_THROW(DateTime::FromBinary(static_cast<int64_t>((uint64_t{1} << 62) | (DateTime::MaxTicks + 1))),
               std::invalid_argument);
  // One tick above the maximum is still far below the amounts near 2^62 that stand for local
  // moments before year 1, so the two cases can be told apart.
  EXPECT_THROW(DateTime::FromBinary(static_cast<int64_t>((uint64_t{1} << 63) | (DateTime::MaxTicks + 1))),
               std::invalid_argument);
}

}  // namespace
