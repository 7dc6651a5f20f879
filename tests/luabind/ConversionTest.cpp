// Value conversion: integer and float rules, booleans, byte strings with NULs, optionals,
// arrays, enumerations by number and by value name.

#include <cstdint>
#include <optional>
#include <vector>

#include "support/LuaTest.h"

namespace {

// Binds static functions that mostly take or return one C++ type each, then calls them from script
// text so that each conversion can be judged by itself. SetUp registers the functions and the
// enumeration before each test. A test goes through Eval or Run when a value has to come back, and
// through ErrorOf when the conversion has to be refused; an empty string from ErrorOf means that
// the script ran without error.
enum class NetWorkState { Connecting = 0, Connected = 1, Disconnected = 5 };

// Empty because only static functions are bound to it; the scripts never create an instance.
struct Probe {};

class ConversionTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    // The numeric functions return their argument unchanged, so a script compares the value after
    // a conversion in each direction. Bool returns the opposite instead, so a result that merely
    // repeats its argument fails the test.
    lua.Class<Probe>("Probe")
        .StaticMethod("I32", [](int32_t v) { return v; })
        .StaticMethod("U32", [](uint32_t v) { return v; })
        .StaticMethod("I64", [](int64_t v) { return v; })
        .StaticMethod("U64", [](uint64_t v) { return v; })
        .StaticMethod("U8", [](uint8_t v) { return v; })
        .StaticMethod("F32", [](float v) { return v; })
        .StaticMethod("F64", [](double v) { return v; })
        .StaticMethod("Bool", [](bool v) { return !v; })
        .StaticMethod("Len", [](const std::string& s) { return s.size(); })
        .StaticMethod("Echo", [](std::string s) { return s; })
        .StaticMethod("View", [](std::string_view s) { return s.size(); })
        .StaticMethod("Bytes",
                      [](std::vector<uint8_t> b) {
                        // Flipping each bit turns 0, 1, 255 into 255, 254, 0, so the script can
                        // tell the returned bytes from the ones it passed in.
                        for (auto& x : b) x = static_cast<uint8_t>(x ^ 0xff);
                        return b;
                      })
        .StaticMethod("Opt", [](std::optional<int> v) { return v ? *v * 2 : -1; })
        .StaticMethod("MaybeName",
                      [](bool some) { return some ? std::optional<std::string>("n") : std::nullopt; })
        .StaticMethod("Join",
                      [](const std::vector<std::string>& parts) {
                        std::string out;
                        // The separator follows each part, the last one too: 'a', 'b\0' and 'c'
                        // give the seven bytes a;b\0;c; with the NUL kept.
                        for (const auto& p : parts) out += p + ";";
                        return out;
                      })
        .StaticMethod("Range",
                      [](int n) {
                        std::vector<int> v;
                        // Range(3) gives 10, 20, 30, so r[1] == 10 in the script shows that C++
                        // index 0 became Lua index 1.
                        for (int i = 1; i <= n; ++i) v.push_back(i * 10);
                        return v;
                      })
        .StaticMethod("State", [](NetWorkState s) { return static_cast<int>(s); })
        .StaticMethod("Report", [](int code) { return static_cast<NetWorkState>(code); });
    // The dotted name becomes nested tables, reached from scripts as CS.Net.NetWorkState.
    lua.Enum<NetWorkState>("Net.NetWorkState")
        .Value("Connecting", NetWorkState::Connecting)
        .Value("Connected", NetWorkState::Connected)
        .Value("Disconnected", NetWorkState::Disconnected);
  }
};

// In Lua 2^31 is a float, so I32(2^31 - 1) also shows that a float with a whole value in range is
// accepted. Fractions, NaN, values out of range and numeric strings are refused. U64 keeps the 64
// bits: -1 becomes the largest unsigned value and comes back as -1.
TEST_F(ConversionTest, NumbersFollowLuaIntegerAndFloatRules) {
  struct Case {
    const char* call;
    const char* expect;  // a Lua expression for the result, or "error"
  } cases[] = {
      {"I32(7)", "7"},
      {"I32(3.0)", "3"},
      {"I32(-2^31)", "-2147483648"},
      {"I32(2^31 - 1)", "2147483647"},
      {"I32(3.5)", "error"},
      {"I32(2^31)", "error"},
      {"I32(-2^31 - 1)", "error"},
      {"I32('5')", "error"},
      {"I32(0/0)", "error"},
      {"U32(4294967295)", "4294967295"},
      {"U32(-1)", "error"},
      {"U8(255)", "255"},
      {"U8(256)", "error"},
      {"I64(math.maxinteger)", "math.maxinteger"},
      {"I64(math.mininteger)", "math.mininteger"},
      {"I64(2^63)", "error"},
      {"U64(-1)", "-1"},
      {"F64(1)", "1.0"},
      {"F64(0.1)", "0.1"},
      {"F32(0.5)", "0.5"},
      {"F64('1')", "error"},
  };
  for (const Case& c : cases) {
    const std::string call = std::string("CS.Probe.") + c.call;
    if (std::string(c.expect) == "error") {
      EXPECT_NE(ErrorOf("return " + call), "") << call;
    } else {
      // Lua's == holds between 1 and 1.0, so the subtype is compared too: F64(1) has to return the
      // float 1.0. The expected side is run as Lua, which lets a case name math.maxinteger.
      const std::string same = "local v = " + call + "; local e = " + c.expect +
                               "; return v == e and math.type(v) == math.type(e)";
      EXPECT_TRUE(Run<bool>(same)) << call;
    }
  }
  // 0.1 is rounded on its way through a float and no longer equals Lua's 0.1, so it is compared
  // here as a float. 0.5 is exact and can stay in the table.
  EXPECT_FLOAT_EQ(Eval<float>("CS.Probe.F32(0.1)"), 0.1f);
}

// Lua's truthiness does not apply: nil and 1 are refused, not read as false and true.
TEST_F(ConversionTest, BooleansAreStrict) {
  EXPECT_TRUE(Eval<bool>("CS.Probe.Bool(false)"));
  EXPECT_FALSE(Eval<bool>("CS.Probe.Bool(true)"));
  EXPECT_NE(ErrorOf("CS.Probe.Bool(nil)"), "");
  EXPECT_NE(ErrorOf("CS.Probe.Bool(1)"), "");
}

TEST_F(ConversionTest, StringsAndByteStringsKeepEveryByte) {
  EXPECT_EQ(Eval<int>("CS.Probe.Len('a\\0b\\0')"), 4);
  EXPECT_EQ(Eval<int>("CS.Probe.View('a\\0b')"), 3);
  EXPECT_TRUE(Eval<bool>("CS.Probe.Echo('x\\0y\\255') == 'x\\0y\\255'"));
  EXPECT_TRUE(Eval<bool>("CS.Probe.Bytes('\\0\\1\\255') == '\\255\\254\\0'"));
  // The explicit length is needed, since building the string from the literal alone would stop at
  // the NUL.
  EXPECT_EQ(Eval<std::string>("'p\\0q'"), std::string("p\0q", 3));
  EXPECT_EQ(Eval<std::vector<uint8_t>>("'\\0\\x80'"), (std::vector<uint8_t>{0, 0x80}));
  // A number is refused where a string is expected, although Lua itself would convert it.
  EXPECT_NE(ErrorOf("CS.Probe.Len(12)"), "");
}

TEST_F(ConversionTest, OptionalsAndArrays) {
  EXPECT_EQ(Eval<int>("CS.Probe.Opt(4)"), 8);
  EXPECT_EQ(Eval<int>("CS.Probe.Opt(nil)"), -1);
  EXPECT_EQ(Eval<int>("CS.Probe.Opt()"), -1);
  EXPECT_TRUE(Eval<bool>("CS.Probe.MaybeName(false) == nil and CS.Probe.MaybeName(true) == 'n'"));
  EXPECT_EQ(Eval<std::string>("CS.Probe.Join({'a', 'b\\0', 'c'})"), std::string("a;b\0;c;", 7));
  // One element of the wrong type refuses the whole array, and the message names the argument, not
  // the element.
  EXPECT_EQ(ErrorOf("CS.Probe.Join({'a', 2})"),
            "test:1: bad argument #1 to 'Probe.Join' (array expected, got table)");
  EXPECT_TRUE(Run<bool>("local r = CS.Probe.Range(3); return #r == 3 and r[1] == 10 and r[3] == 30"));
  EXPECT_EQ(Eval<std::vector<std::string>>("{'x', 'y'}"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ConversionTest, EnumerationsFromNumbersAndValueNames) {
  EXPECT_EQ(Eval<int>("CS.Probe.State(5)"), 5);
  EXPECT_EQ(Eval<int>("CS.Probe.State('Connected')"), 1);
  EXPECT_EQ(Eval<int>("CS.Probe.State(CS.Net.NetWorkState.Disconnected)"), 5);
  EXPECT_EQ(Eval<int>("CS.Net.NetWorkState('Disconnected')"), 5);
  EXPECT_EQ(Eval<int>("CS.Net.NetWorkState(1)"), 1);
  EXPECT_TRUE(Eval<bool>("CS.Probe.Report(1) == CS.Net.NetWorkState.Connected"));
  // Scripts hold enumeration values as plain integers, which is why comparing with a named value
  // works by number.
  EXPECT_TRUE(Eval<bool>("math.type(CS.Probe.Report(0)) == 'integer'"));
  EXPECT_EQ(Eval<NetWorkState>("'Connecting'"), NetWorkState::Connecting);
  EXPECT_EQ(ErrorOf("CS.Probe.State('Lost')"),
            "test:1: bad argument #1 to 'Probe.State' (Net.NetWorkState expected, got string)");
  // Calling the enumeration with an unknown name reports that name, while the same name passed as
  // an argument is reported as a type mismatch.
  EXPECT_EQ(ErrorOf("CS.Net.NetWorkState('Lost')"), "test:1: invalid value for Net.NetWorkState: Lost");
  EXPECT_NE(ErrorOf("CS.Probe.State(1.5)"), "");
}

}  // namespace
