// The common foundation's classes as the scripts see them: encryption, string and time
// helpers, the date-time value and the DataBaseManager instance, all driven from Lua.

#include "common/CommonBindings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/DataBaseManager.h"
#include "common/DateTime.h"
#include "common/Log.h"
#include "common/Utils.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/LogCapture.h"
#include "support/LuaTest.h"
#include "support/Switches.h"
#include "support/TimeZone.h"

namespace {

// BindCommon puts the classes under CS in a Lua state, and the tests drive them with Run, Eval and
// ErrorOf, comparing with the C++ side where both can be asked.
class CommonBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override { BindCommon(lua); }
};

TEST_F(CommonBindingsTest, EncryptionRoundTripsFromLua) {
  struct Case {
    std::string text;
    size_t base64Length;
  };
  // The cipher comes in 8-byte blocks with at least one byte of padding, then base64. 7 bytes fill
  // one block, which gives 12 characters; 8 bytes need a second block, and 16 bytes give 24.
  // "héllo" is 6 bytes in UTF-8, the Chinese text 15. The last text has a zero byte inside, which
  // must not cut it short.
  const std::vector<Case> cases = {
      {"", 12},      {"7 bytes", 12},    {"8 bytes!", 24},
      {"héllo", 12}, {"列车时刻表", 24}, {std::string("a\0b", 3), 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    lua.Globals().Set("plain", c.text);
    Run("cipher = CS.DataBaseManager.EncryptString(plain, 'pass phrase')");
    // Comparing two separate encryptions works because the same text and pass phrase give the same
    // cipher each time.
    EXPECT_EQ(Eval<std::string>("cipher"), DataBaseManager::EncryptString(c.text, "pass phrase"));
    EXPECT_EQ(Eval<size_t>("#cipher"), c.base64Length);
    EXPECT_EQ(Eval<std::string>("CS.DataBaseManager.DecryptString(cipher, 'pass phrase')"), c.text);
  }
}

TEST_F(CommonBindingsTest, DecryptStringOfJunkReturnsEmptyAndNeverRaises) {
  // With the error switch off, nothing would be logged and the line count below would be 0.
  const testsupport::SwitchesOn errors{&GM::Log::isLogError};
  testsupport::LogCapture log;
  // The junk fails at different stages: characters outside base64, "AAAA" decoding to 3 bytes and
  // so to no whole block, and a well-formed cipher made with another pass phrase than 'wrong'.
  for (const char* junk : {"'not base64!'", "'AAAA'", "''", "string.rep('\\255', 64)",
                           "CS.DataBaseManager.EncryptString('text', 'right')"}) {
    SCOPED_TRACE(junk);
    log.Clear();
    // An empty string counts as true in Lua, so `ok and r or ...` passes it through; a raised
    // error would come back as text and fail the comparison.
    EXPECT_EQ(Run<std::string>(std::string("local ok, r = pcall(CS.DataBaseManager.DecryptString, ") + junk +
                               ", 'wrong') return ok and r or ('raised: ' .. tostring(r))"),
              "");
    const auto lines = log.Lines(engine::LogLevel::Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("DecryptString failed. return empty string.")) << lines[0];
  }
}

TEST_F(CommonBindingsTest, EncryptStringNeedsBothArguments) {
  EXPECT_NE(ErrorOf("CS.DataBaseManager.EncryptString('text')").find("DataBaseManager.EncryptString"),
            std::string::npos);
}

TEST_F(CommonBindingsTest, NumberListsArriveAsTables) {
  // Each character of the second argument is a separator by itself, so ';,' splits at both, and
  // blanks around a number are ignored.
  Run(R"(
    ints = CS.utils.StringUtils.Str2numArr(' 1;-2, 30 ', ';,')
    floats = CS.utils.StringUtils.Str2floatArr('1.5|-0.25|4', '|')
  )");
  EXPECT_EQ(Eval<std::string>("type(ints)"), "table");
  EXPECT_EQ(Eval<std::vector<int>>("ints"), (std::vector<int>{1, -2, 30}));
  // An integer subtype matters to scripts: as a float the value would print as "1.0".
  EXPECT_EQ(Eval<std::string>("math.type(ints[1])"), "integer");
  EXPECT_EQ(Eval<std::vector<double>>("floats"), (std::vector<double>{1.5, -0.25, 4.0}));
  EXPECT_EQ(Eval<int>("#CS.utils.StringUtils.Str2numArr('42', ',')"), 1);
}

TEST_F(CommonBindingsTest, TextThatIsNotANumberRaisesAFormatErrorInTheScript) {
  // An empty piece, whether between two separators or after the last one, is an error; it is
  // neither skipped nor read as 0.
  const std::vector<std::string> calls = {
      "CS.utils.StringUtils.Str2numArr('1,,2', ',')",     "CS.utils.StringUtils.Str2numArr('1,x', ',')",
      "CS.utils.StringUtils.Str2numArr('1,2,', ',')",     "CS.utils.StringUtils.Str2floatArr('1.5;;2', ';')",
      "CS.utils.StringUtils.ConvertStr2DateTime('12ab')", "CS.utils.StringUtils.ConvertSecond2DateTime('')",
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call);
    // The assignment sits inside the pcall, so `result` stays nil as long as every call raises
    // before returning.
    Run("ok, err = pcall(function() result = " + call + " end)");
    EXPECT_FALSE(Eval<bool>("ok"));
    EXPECT_NE(Eval<std::string>("err").find("is not"), std::string::npos) << Eval<std::string>("err");
    EXPECT_TRUE(Eval<bool>("result == nil"));
  }
  EXPECT_NE(ErrorOf("CS.utils.StringUtils.Str2numArr('1,,2', ',')").find("\"\" is not a 32-bit integer"),
            std::string::npos);
}

TEST_F(CommonBindingsTest, DateTimeTextRoundTripsFromLua) {
  // Local values depend on the zone of the process, so it is fixed here. In this notation the sign
  // is reversed: "JST-9" is nine hours ahead of UTC.
  testsupport::TimeZone tokyo("JST-9");
  // One calendar time in all three kinds, the kind given as an enum value or by name, then the
  // lowest tick count and the highest, the last tick of the year 9999.
  Run(R"(
    local S = CS.utils.StringUtils
    cases = {
      CS.DateTime(2024, 2, 29, 13, 45, 30),
      CS.DateTime(2024, 2, 29, 13, 45, 30, CS.DateTimeKind.Utc),
      CS.DateTime(2024, 2, 29, 13, 45, 30, 'Local'),
      CS.DateTime(0),
      CS.DateTime(3155378975999999999, CS.DateTimeKind.Utc),
    }
    texts, back = {}, {}
    for i, d in ipairs(cases) do
      texts[i] = S.ConvertDateTime2String(d)
      back[i] = S.ConvertStr2DateTime(texts[i])
      assert(back[i] == d, texts[i])
      assert(back[i].kind == d.kind and back[i].ticks == d.ticks)
    end
  )");
  const DateTime local = DateTime::FromCalendar(2024, 2, 29, 13, 45, 30, DateTimeKind::Local);
  // The text is a 64-bit number with the ticks in the low 62 bits and the kind above them: nothing
  // set for unspecified, bit 62 for UTC, bit 63 for local.
  EXPECT_EQ(Eval<std::string>("texts[1]"), std::to_string(local.Ticks()));
  EXPECT_EQ(Eval<std::string>("texts[2]"), std::to_string(local.Ticks() | int64_t{1} << 62));
  // Tokyo is 9 hours ahead: the local value packs the ticks of 04:45:30 UTC.
  EXPECT_EQ(
      Eval<std::string>("texts[3]"),
      std::to_string(static_cast<int64_t>(
          static_cast<uint64_t>(local.Ticks() - 9 * 3600 * DateTime::TicksPerSecond) | uint64_t{1} << 63)));
  // Reading back turns the packed UTC time into local time again, hour 13 and not 4.
  EXPECT_EQ(Eval<int>("back[3].hour"), 13);
}

TEST_F(CommonBindingsTest, SecondsSince1970) {
  // 86461 is one day, one minute and one second.
  Run("d = CS.utils.StringUtils.ConvertSecond2DateTime('86461')");
  EXPECT_EQ(Eval<std::string>("string.format('%d-%02d-%02d %02d:%02d:%02d', d.year, d.month, d.day, "
                              "d.hour, d.minute, d.second)"),
            "1970-01-02 00:01:01");
  EXPECT_EQ(Eval<DateTimeKind>("d.kind"), DateTimeKind::Unspecified);
}

TEST_F(CommonBindingsTest, GetTimeStringFromLua) {
  // Halves round to the even second: 0.5 gives 0, 1.5 gives 2, and 59.5 gives 60, which carries
  // into the minutes. Hours do not wrap at a day, so 90000 s is 25 hours.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"59.5", "00:01:00"}, {"0.5", "00:00:00"},   {"1.5", "00:00:02"},
      {"3725", "01:02:05"}, {"90000", "25:00:00"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(Eval<std::string>("CS.Utils.GetTimeString(" + seconds + ")"), text) << seconds;
  EXPECT_NE(ErrorOf("CS.Utils.GetTimeString(1e12)").find("out of range"), std::string::npos);
}

TEST_F(CommonBindingsTest, GetDateTimeBySecondsGivesTheFields) {
  // 400 days, 3 h 4 min 5.678 s after 0001-01-01 00:00:00: 0002-02-05 03:04:05.678, a Tuesday.
  Run("d = CS.Utils.GetDateTimeBySeconds(400 * 86400 + 3 * 3600 + 4 * 60 + 5.678)");
  // 11045 is 3 h 4 min 5 s in seconds, and a millisecond is 10,000 ticks. The comparison is exact,
  // so the floating-point seconds may not leave the result even one tick off.
  EXPECT_EQ(Eval<int64_t>("d.ticks"), (400 * 86400 + 11045) * DateTime::TicksPerSecond + 678 * 10'000);
  EXPECT_EQ(Eval<DateTimeKind>("d.kind"), DateTimeKind::Unspecified);
  // Year 1 takes 365 of the 400 days and the 35 left lead to day 36, that is 31 days of January
  // plus 5. Days of the week count from Sunday as 0.
  const std::vector<std::pair<std::string, int>> fields = {
      {"year", 2},   {"month", 2},         {"day", 5},       {"hour", 3},       {"minute", 4},
      {"second", 5}, {"millisecond", 678}, {"dayOfWeek", 2}, {"dayOfYear", 36},
  };
  for (const auto& [field, value] : fields) EXPECT_EQ(Eval<int>("d." + field), value) << field;
  EXPECT_EQ(Eval<int>("CS.Utils.GetDateTimeBySeconds(0).year"), 1);
  EXPECT_NE(ErrorOf("CS.Utils.GetDateTimeBySeconds(-1)").find("out of range"), std::string::npos);
  EXPECT_NE(ErrorOf("d.year = 5").find("DateTime.year is read-only"), std::string::npos);
}

TEST_F(CommonBindingsTest, DateTimeOperations) {
  {
    // The block limits the New York zone to these checks. Its rule has daylight saving time from
    // the second Sunday in March to the first in November, which covers the July date.
    testsupport::TimeZone newYork("EST5EDT,M3.2.0,M11.1.0");
    Run(R"(
    utc = CS.DateTime(2024, 7, 1, 12, 0, 0, CS.DateTimeKind.Utc)
    later = utc:AddSeconds(90.5)
    localTime = utc:ToLocalTime()
    backToUtc = localTime:ToUniversalTime()
    fromBinary = CS.DateTime.FromBinary(localTime:ToBinary())
  )");
    // 90.5 s written as 905 tenths, to stay in whole numbers.
    EXPECT_EQ(Eval<int64_t>("later.ticks - utc.ticks"), 905 * DateTime::TicksPerSecond / 10);
    EXPECT_EQ(Eval<DateTimeKind>("later.kind"), DateTimeKind::Utc);
    EXPECT_EQ(Eval<int>("localTime.hour"), 8);  // daylight saving time: UTC-4
    EXPECT_EQ(Eval<DateTimeKind>("localTime.kind"), DateTimeKind::Local);
    EXPECT_TRUE(Eval<bool>("backToUtc == utc"));
    EXPECT_TRUE(Eval<bool>("fromBinary == localTime"));
    EXPECT_FALSE(Eval<bool>("later == utc"));
    EXPECT_TRUE(Eval<bool>("utc < later and utc <= later and utc <= utc and not (later < utc)"));
    // Minus has two forms: between two date-times it gives seconds as a number, and with a number
    // on the right it gives a date-time.
    EXPECT_EQ(Eval<double>("later - utc"), 90.5);
    EXPECT_TRUE(Eval<bool>("later - 90.5 == utc"));
    // The fraction appears when there is one, and an unspecified kind adds no suffix.
    EXPECT_EQ(Eval<std::string>("tostring(later)"), "DateTime(2024-07-01 12:01:30.500 UTC)");
    EXPECT_EQ(Eval<std::string>("tostring(localTime)"), "DateTime(2024-07-01 08:00:00 local)");
    EXPECT_EQ(Eval<std::string>("tostring(CS.DateTime(2024, 2, 29, 23, 5, 9))"),
              "DateTime(2024-02-29 23:05:09)");
  }

  // The current time has no fixed expected value, so the script's reading is held between two
  // taken in C++.
  const int64_t before = DateTime::UtcNow().Ticks();
  Run("now, utcNow = CS.DateTime.Now(), CS.DateTime.UtcNow()");
  EXPECT_EQ(Eval<DateTimeKind>("now.kind"), DateTimeKind::Local);
  EXPECT_EQ(Eval<DateTimeKind>("utcNow.kind"), DateTimeKind::Utc);
  EXPECT_GE(Eval<int64_t>("utcNow.ticks"), before);
  EXPECT_LE(Eval<int64_t>("utcNow.ticks"), DateTime::UtcNow().Ticks());

  EXPECT_NE(ErrorOf("CS.DateTime(-1)").find("out of range"), std::string::npos);
  // 2023 is no leap year, so it has no February 29.
  EXPECT_NE(ErrorOf("CS.DateTime(2023, 2, 29, 0, 0, 0)").find("out of range"), std::string::npos);
  EXPECT_NE(ErrorOf("CS.DateTime(2023, 2, 3)").find("invalid arguments to DateTime constructor!"),
            std::string::npos);
  // 2^62 - 1 sets all the tick bits and no kind bit, which is far above the highest valid tick
  // count.
  EXPECT_NE(ErrorOf("CS.DateTime.FromBinary(4611686018427387903)").find("out of range"), std::string::npos);
}

TEST_F(CommonBindingsTest, InstanceIsTheComponentAndCanBeSet) {
  // The instance is static and outlives a test, so the world is emptied before the nil check.
  engine::World::Get().Reset();
  EXPECT_TRUE(Eval<bool>("CS.DataBaseManager.instance == nil"));

  auto first = engine::SceneObject::Create("first database");
  auto* firstComponent = first->AddComponent<DataBaseManager>();
  auto second = engine::SceneObject::Create("second database");
  auto* secondComponent = second->AddComponent<DataBaseManager>();
  // The component added last has taken over as the instance.
  ASSERT_EQ(DataBaseManager::instance, secondComponent);

  Run("held = CS.DataBaseManager.instance");
  DataBaseManager::instance = firstComponent;
  // `held` refers to the second component. C++ has just switched to the first, which the script
  // must notice, and the script's assignment must in turn reach C++.
  Run("assert(CS.DataBaseManager.instance ~= held); CS.DataBaseManager.instance = held");
  EXPECT_EQ(DataBaseManager::instance, secondComponent);
  EXPECT_TRUE(Eval<bool>("CS.DataBaseManager.instance == held"));

  Run("CS.DataBaseManager.instance = nil");
  EXPECT_EQ(DataBaseManager::instance, nullptr);
  EXPECT_NE(ErrorOf("CS.DataBaseManager.instance = 'text'").find("DataBaseManager"), std::string::npos);
  EXPECT_EQ(DataBaseManager::instance, nullptr);

  // A destroyed component cannot become the instance again through an old handle: neither
  // in the frame it was destroyed (still allocated) nor once it is freed.
  Run("CS.DataBaseManager.instance = held");
  engine::SceneObject::DestroyImmediate(second.get());
  EXPECT_EQ(DataBaseManager::instance, nullptr);
  EXPECT_TRUE(Eval<bool>("CS.DataBaseManager.instance == nil"));
  EXPECT_NE(ErrorOf("CS.DataBaseManager.instance = held").find("attempt to use a destroyed DataBaseManager"),
            std::string::npos);
  EXPECT_EQ(DataBaseManager::instance, nullptr);
  // Drops the test's own references, so that the last check meets a handle whose component is gone
  // from memory.
  second.reset();
  engine::SceneObject::DestroyImmediate(first.get());
  first.reset();
  engine::World::Get().Reset();
  EXPECT_NE(ErrorOf("CS.DataBaseManager.instance = held").find("attempt to use a destroyed DataBaseManager"),
            std::string::npos);
  EXPECT_EQ(DataBaseManager::instance, nullptr);
}

TEST_F(CommonBindingsTest, DataBaseManagerIsAComponentTypeName) {
  // The lookup by the name "DataBaseManager" rests on this registration.
  RegisterCommonComponents();
  engine::World::Get().Reset();
  auto object = engine::SceneObject::Create("database");
  EXPECT_NE(dynamic_cast<DataBaseManager*>(object->AddComponent("DataBaseManager")), nullptr);
  EXPECT_NE(DataBaseManager::instance, nullptr);
  engine::SceneObject::DestroyImmediate(object.get());
  engine::World::Get().Reset();
}

// Utils' other members are bound elsewhere onto the same class.
TEST_F(CommonBindingsTest, UtilsTakesMoreMembersFromAnotherRegistration) {
  // Asking for the class again extends the existing one: GetTimeString, bound earlier by
  // BindCommon, must still work beside the new method.
  lua.Class<Utils>("Utils").StaticMethod("Twice", [](int n) { return 2 * n; });
  EXPECT_EQ(Eval<int>("CS.Utils.Twice(21)"), 42);
  EXPECT_EQ(Eval<std::string>("CS.Utils.GetTimeString(61)"), "00:01:01");
}

}  // namespace
