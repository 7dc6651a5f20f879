// The time helpers of Utils.

#include "common/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// Covers rounding and range limits when seconds become text or a date. Seconds are rounded first,
// halves to the even neighbour (0.5 to 0, 1.5 to 2), and then split, so 59.5 carries into a
// minute. Hours grow past two digits, and each negative field has its own sign.
TEST(UtilsTest, GetTimeString) {
  const std::vector<std::pair<double, const char*>> cases = {
      {59.5, "00:01:00"},    {0.5, "00:00:00"},      {1.5, "00:00:02"}, {2.5, "00:00:02"},
      {3725, "01:02:05"},    {90000, "25:00:00"},    {0, "00:00:00"},   {359999, "99:59:59"},
      {360000, "100:00:00"}, {-3725, "-01:-02:-05"},
  };
  for (const auto& [seconds, text] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(Utils::GetTimeString(seconds), text);
  }
  EXPECT_THROW(Utils::GetTimeString(3e9), std::out_of_range);
  // NaN fails every ordered comparison, so a plain range test can miss it.
  EXPECT_THROW(Utils::GetTimeString(std::nan("")), std::out_of_range);
}

TEST(UtilsTest, GetDateTimeBySecondsCountsFromYearOne) {
  // 90,061.5 seconds are a day, an hour, a minute and 1.5 seconds.
  DateTime t = Utils::GetDateTimeBySeconds(90061.5);
  EXPECT_EQ(t.Year(), 1);
  EXPECT_EQ(t.Day(), 2);
  EXPECT_EQ(t.Hour(), 1);
  EXPECT_EQ(t.Minute(), 1);
  EXPECT_EQ(t.Second(), 1);
  EXPECT_EQ(t.Millisecond(), 500);
  EXPECT_EQ(t.Kind(), DateTimeKind::Unspecified);
  EXPECT_EQ(Utils::GetDateTimeBySeconds(0), DateTime());
  EXPECT_THROW(Utils::GetDateTimeBySeconds(-1), std::out_of_range);
}

}  // namespace
