// Dates and times with an offset: conversions between offsets, UTC, unix time and text.

#include <gtest/gtest.h>

#include "base/DateTimeOffset.h"
#include "support/TimeZone.h"

using base::DateTimeOffset;

namespace {

// These tests treat a value as a moment plus the offset its clock shows. Comparison goes by the
// moment alone and EqualsExact by the offset too, so changing the offset alters the text but never
// the order. Text is the usual way in and out: Parse builds a value and ToString shows both clock
// and offset. The local-time tests set a time zone first, because their results depend on the
// device's rules.
TEST(DateTimeOffsetTest, TheSameMomentAtDifferentOffsets) {
  DateTimeOffset beijing(DateTime::FromCalendar(2026, 12, 24, 20, 52, 0), 8 * 60);
  EXPECT_EQ(beijing.ToString(), "2026-12-24T20:52:00+08:00");
  DateTime utc = beijing.UtcDateTime();
  EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(utc.Hour(), 12);
  DateTimeOffset newfoundland = beijing.ToOffset(-(3 * 60 + 30));
  EXPECT_EQ(newfoundland.ToString(), "2026-12-24T09:22:00-03:30");
  EXPECT_EQ(newfoundland, beijing) << "equal moments";
  EXPECT_FALSE(newfoundland.EqualsExact(beijing));
  EXPECT_EQ(beijing.ToUniversalTime().ToString(), "2026-12-24T12:52:00+00:00");
  // 12:52 UTC less twelve hours is 00:52, so the clock is still on the 24th.
  DateTimeOffset dayBefore = beijing.ToOffset(-12 * 60);
  EXPECT_EQ(dayBefore.ClockTime().Day(), 24);
  EXPECT_EQ(dayBefore.ClockTime().Hour(), 0);
  EXPECT_LT(beijing, beijing.AddSeconds(0.5));
}

TEST(DateTimeOffsetTest, UnixTime) {
  const DateTimeOffset epoch = DateTimeOffset::FromUnixTimeSeconds(0);
  EXPECT_EQ(epoch.ToString(), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(DateTimeOffset::FromUnixTimeMilliseconds(-1).ToString(), "1969-12-31T23:59:59.999+00:00");
  // One millisecond before the epoch lies in second -1; dividing by 1000 with truncation would
  // give 0.
  EXPECT_EQ(DateTimeOffset::FromUnixTimeMilliseconds(-1).ToUnixTimeSeconds(), -1) << "rounded down";
  DateTimeOffset t = DateTimeOffset::Parse("2026-12-24T20:52:00.25+08:00");
  EXPECT_EQ(t.ToUnixTimeSeconds(), 1798116720);
  EXPECT_EQ(t.ToUnixTimeMilliseconds(), 1798116720250);
  // 2^50 seconds is millions of years, far past the last year a date can hold.
  EXPECT_THROW(DateTimeOffset::FromUnixTimeSeconds(int64_t{1} << 50), std::out_of_range);
}

TEST(DateTimeOffsetTest, ParseAndPrintRoundTrip) {
  for (const char* text :
       {"2026-01-02T03:04:05+00:00", "0001-01-01T00:00:00+00:00", "9999-12-31T23:59:59.9999999+00:00",
        "2024-02-29T12:00:00.5-09:30", "2026-06-01T00:00:00+14:00"})
    EXPECT_EQ(DateTimeOffset::Parse(text).ToString(), text);
  EXPECT_EQ(DateTimeOffset::Parse("2026-01-02t03:04:05Z").ToString(), "2026-01-02T03:04:05+00:00");
}

TEST(DateTimeOffsetTest, BadTextAndValuesAreRefused) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Character positions count from 1: the second dash of the first text is character 7, and the
  // second text has 19 characters, so its missing offset is reported at 20.
  const Case cases[] = {
      {"2026-1-02T03:04:05Z", "at character 7: expected a digit"},
      {"2026-01-02T03:04:05", "at character 20: expected 'Z' or an offset"},
      {"2026-02-30T03:04:05Z", "no such date or time"},
      {"2026-01-02T03:04:05+15:00", "within 14 hours"},
      {"2026-01-02T03:04:05Zjunk", "unexpected text after the offset"},
      {"2026-01-02T03:04:05.12345678Z", "more than seven fraction digits"},
  };
  for (const Case& c : cases) {
    try {
      DateTimeOffset::Parse(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // A UTC time contradicts an offset of 60 minutes. The next line has the same ticks but no UTC
  // kind, so it gets past this check and fails on range instead.
  EXPECT_THROW(DateTimeOffset(DateTime(0, DateTimeKind::Utc), 60), std::invalid_argument);
  EXPECT_THROW(DateTimeOffset(DateTime(0), 60), std::out_of_range) << "before year 1 in UTC";
  EXPECT_THROW(DateTimeOffset(DateTime(), 15 * 60), std::invalid_argument);
}

TEST(DateTimeOffsetTest, LocalTimesTakeTheDevicesOffset) {
  // POSIX zone strings count hours west of Greenwich as positive, so -8 means eight hours ahead of
  // UTC.
  testsupport::TimeZone beijing("CST-8");
  DateTimeOffset local(DateTime::FromCalendar(2026, 12, 24, 20, 52, 0, DateTimeKind::Local));
  EXPECT_EQ(local.OffsetMinutes(), 480);
  EXPECT_EQ(local.ToString(), "2026-12-24T20:52:00+08:00");
  DateTimeOffset fromUtc = DateTimeOffset::Parse("2026-12-24T12:52:00Z").ToLocalTime();
  EXPECT_EQ(fromUtc.ToString(), "2026-12-24T20:52:00+08:00");
  EXPECT_EQ(fromUtc.LocalDateTime().Hour(), 20);
  EXPECT_EQ(DateTimeOffset::Now().OffsetMinutes(), 480);
}

// When the clocks go back, 02:00 to 03:00 comes twice: each moment keeps its own offset.
TEST(DateTimeOffsetTest, TheRepeatedHourKeepsEachMomentsOffset) {
  // Summer time ends at 03:00 on the last Sunday of October, which is 01:00 UTC. The first two
  // cases lie on either side of it and show the same clock time, 02:30, with different offsets.
  testsupport::TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    const char* utc;
    const char* local;
  } cases[] = {
      {"2026-10-25T00:30:00Z", "2026-10-25T02:30:00+02:00"},  // first time round, summer time
      {"2026-10-25T01:30:00Z", "2026-10-25T02:30:00+01:00"},  // second time round
      {"2026-10-25T02:30:00Z", "2026-10-25T03:30:00+01:00"},
      {"2026-03-29T01:30:00Z", "2026-03-29T03:30:00+02:00"},  // just after the skipped hour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    const DateTimeOffset moment = DateTimeOffset::Parse(c.utc);
    const DateTimeOffset local = moment.ToLocalTime();
    EXPECT_EQ(local.ToString(), c.local);
    EXPECT_EQ(local.UtcTicks(), moment.UtcTicks());
  }
}

}  // namespace
