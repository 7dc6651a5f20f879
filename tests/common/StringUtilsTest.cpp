// Splitting texts into numbers and the date-time texts of utils::StringUtils.

#include "common/StringUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using utils::StringUtils;

// Checks the strict text conversions: a text is cut at separators, each part must be a number in
// full, and one bad part fails the whole call with std::invalid_argument. Date-times travel as the
// decimal text of their packed 64-bit form, or as whole seconds counted from 1970.
TEST(StringUtilsTest, Str2numArr) {
  // Every character of the separator argument separates on its own, as ",;" shows, and an empty
  // one leaves the text as a single part. Spaces around a number and a leading plus are accepted.
  const std::vector<std::tuple<std::string, std::string, std::vector<int32_t>>> cases = {
      {"1,2,3", ",", {1, 2, 3}},
      {"7", ",", {7}},
      {"1;2,3", ",;", {1, 2, 3}},
      {" 4 , -5,+6", ",", {4, -5, 6}},
      {"-2147483648|2147483647", "|", {INT32_MIN, INT32_MAX}},
      {"12", "", {12}},
  };
  for (const auto& [text, separator, numbers] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StringUtils::Str2numArr(text, separator), numbers);
  }
}

// An empty text counts as one empty part and so fails, as does a leading or trailing separator.
// 2147483648 is one above the 32-bit maximum and is reported like any other malformed part.
TEST(StringUtilsTest, Str2numArrFailsOnAnyPartThatIsNotANumber) {
  for (const char* text : {"1,,2", "", "1,2,", ",1", "a", "1.5", "2147483648", "+-1", "1 2", "0x10"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StringUtils::Str2numArr(text, ","), std::invalid_argument);
  }
}

TEST(StringUtilsTest, Str2floatArr) {
  // These values are exact in binary floating point, so comparing with == is sound.
  EXPECT_EQ(StringUtils::Str2floatArr("1.5|-2| 3e2 |.25", "|"),
            (std::vector<float>{1.5f, -2.0f, 300.0f, 0.25f}));
  for (const char* text : {"1,,2", "", "x", "1.5.2"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StringUtils::Str2floatArr(text, ","), std::invalid_argument);
  }
}

TEST(StringUtilsTest, DateTimeTextIsThePackedForm) {
  const DateTime utc(DateTime::UnixEpochTicks, DateTimeKind::Utc);
  // 621355968000000000 ticks for 1970 plus 2^62 for the UTC kind.
  EXPECT_EQ(StringUtils::ConvertDateTime2String(utc), "5233041986427387904");
  EXPECT_EQ(StringUtils::ConvertStr2DateTime("5233041986427387904"), utc);
  const DateTime now = DateTime::Now();
  EXPECT_EQ(StringUtils::ConvertStr2DateTime(StringUtils::ConvertDateTime2String(now)), now);
  EXPECT_THROW(StringUtils::ConvertStr2DateTime("soon"), std::invalid_argument);
  EXPECT_THROW(StringUtils::ConvertStr2DateTime(""), std::invalid_argument);
}

TEST(StringUtilsTest, ConvertSecond2DateTimeCountsFrom1970WithoutZoneShift) {
  // 86,461 seconds are one day (86,400), one minute and one second.
  DateTime t = StringUtils::ConvertSecond2DateTime("86461");
  EXPECT_EQ(t, DateTime::FromCalendar(1970, 1, 2, 0, 1, 1));
  EXPECT_EQ(t.Kind(), DateTimeKind::Unspecified);
  EXPECT_EQ(StringUtils::ConvertSecond2DateTime("-1"), DateTime::FromCalendar(1969, 12, 31, 23, 59, 59));
  EXPECT_THROW(StringUtils::ConvertSecond2DateTime("1.5"), std::invalid_argument);
  // 2^32 does not fit a 32-bit number and is refused, not wrapped to 0.
  EXPECT_THROW(StringUtils::ConvertSecond2DateTime("4294967296"), std::invalid_argument);
}

}  // namespace
