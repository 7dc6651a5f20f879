// The message wire format through core.encode / core.decode: the README examples, the
// integer and decimal rules, arrays, and what the decoder accepts and refuses.

#include <gtest/gtest.h>

#include <string>

#include "LuaHarness.h"

namespace sproto::test {
namespace {

// The chunk leaves sp, st, enc and dec as globals for the later Eval calls of a test. dec runs
// core.decode through pcall: when that fails, t holds the message and a single string is returned,
// otherwise the shown table and the number of bytes used.
const char* kSchema = R"lua(
sp = schema[[
  .Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person }
  .Data { numbers 0 : *integer  bools 1 : *boolean  number 2 : integer  bignumber 3 : integer
          double 4 : double  doubles 5 : *double  fpn 6 : integer(2) }
  .T { i 0 : integer }
  .Far { x 30000 : integer }
  .Kinds { s 0 : string  d 1 : double  b 2 : boolean  i 3 : integer  f 4 : integer(2)  a 5 : *integer
           bs 6 : *boolean  ss 7 : *string  ds 8 : *double  p 9 : Person  ps 10 : *Person  fs 11 : *integer(1)
           keyed 12 : *Person(name)  map 13 : *Entry() }
  .Entry { key 0 : string  value 1 : integer }
]]
function st(name) return core.querytype(sp, name) end
function enc(name, t) return hex(core.encode(st(name), t)) end
function dec(name, h)
  local ok, t, n = pcall(core.decode, st(name), unhex(h))
  if not ok then return "error: " .. t end
  return show(t), n
end
)lua";

class WireFormatTest : public ::testing::Test {
 protected:
  // The chunk returns nothing, so an empty result means it ran through. When this ASSERT fails,
  // the test body does not run.
  void SetUp() override { ASSERT_EQ(lua.Eval(kSchema), ""); }
  LuaHarness lua;
};

// Shared by two tests: the worked examples also decode the bytes again, the decimal cases only
// encode.
struct EncodeCase {
  const char* type;
  const char* value;  // Lua expression
  const char* bytes;
};

// Each value encodes to exactly these bytes and decodes back to an equal table, using them
// all.
TEST_F(WireFormatTest, WorkedExamplesEncodeAndDecodeExactly) {
  // Integers from 0 to 32766 sit in the slot as 2 * (v + 1), so age 13 is 1c 00 and 32766 is fe
  // ff. Others take a blob of 4 bytes if they fit a signed 32-bit value, else 8, which is why
  // 1<<31 needs 8 and -(1<<31) only 4. Missing tags become an odd slot: tag 30000 is reached by 2
  // * 30000 - 1 = 59999 (5f ea). An integer array starts with its element width, so five small
  // integers are 1 + 5 * 4 = 21 bytes (15), but an empty array has no width byte.
  const EncodeCase cases[] = {
      {"Person", "{name='Alice', age=13, marital=false}",
       "03 00 | 00 00 | 1c 00 | 02 00 | 05 00 00 00 41 6c 69 63 65"},
      {"Person", "{name='Bob', age=40, children={{name='Alice', age=13}, {name='Carol', age=5}}}",
       "04 00 | 00 00 | 52 00 | 01 00 | 00 00 | 03 00 00 00 42 6f 62 |"
       "26 00 00 00 | 0f 00 00 00 02 00 00 00 1c 00 05 00 00 00 41 6c 69 63 65 |"
       "0f 00 00 00 02 00 00 00 0c 00 05 00 00 00 43 61 72 6f 6c"},
      {"Data", "{numbers={1,2,3,4,5}}",
       "01 00 | 00 00 | 15 00 00 00 | 04 | 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00"},
      {"Data", "{numbers={(1<<32)+1,(1<<32)+2,(1<<32)+3}}",
       "01 00 | 00 00 | 19 00 00 00 | 08 | 01 00 00 00 01 00 00 00 | 02 00 00 00 01 00 00 00 |"
       "03 00 00 00 01 00 00 00"},
      {"Data", "{bools={false,true,false}}", "02 00 | 01 00 | 00 00 | 03 00 00 00 | 00 01 00"},
      {"Data", "{number=100000, bignumber=-10000000000}",
       "03 00 | 03 00 | 00 00 | 00 00 | 04 00 00 00 a0 86 01 00 | 08 00 00 00 00 1c f4 ab fd ff ff ff"},
      {"Data", "{double=0.01171875, doubles={0.01171875,23.0,4.0}}",
       "03 00 | 07 00 | 00 00 | 00 00 | 08 00 00 00 00 00 00 00 00 00 88 3f |"
       "19 00 00 00 | 08 | 00 00 00 00 00 00 88 3f | 00 00 00 00 00 00 37 40 | 00 00 00 00 00 00 10 40"},
      {"Data", "{fpn=1.82}", "02 00 | 0b 00 | 6e 01"},
      {"T", "{i=0}", "01 00 02 00"},
      {"T", "{i=32766}", "01 00 fe ff"},
      {"T", "{i=32767}", "01 00 00 00 04 00 00 00 ff 7f 00 00"},
      {"T", "{i=-1}", "01 00 00 00 04 00 00 00 ff ff ff ff"},
      {"T", "{i=1<<31}", "01 00 00 00 08 00 00 00 00 00 00 80 00 00 00 00"},
      {"T", "{i=-(1<<31)}", "01 00 00 00 04 00 00 00 00 00 00 80"},
      {"T", "{i=math.mininteger}", "01 00 00 00 08 00 00 00 00 00 00 00 00 00 00 80"},
      {"Far", "{x=1}", "02 00 5f ea 04 00"},
      {"T", "{}", "00 00"},
      // Mixed widths: every element becomes 8 bytes, sign-extended.
      {"Data", "{numbers={-1, 1<<40}}",
       "01 00 | 00 00 | 11 00 00 00 | 08 | ff ff ff ff ff ff ff ff | 00 00 00 00 00 01 00 00"},
      {"Data", "{numbers={}, bools={}, doubles={}}",
       "04 00 | 00 00 | 00 00 | 05 00 | 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00"},
      {"Person", "{name=''}", "01 00 | 00 00 | 00 00 00 00"},
      {"Person", "{children={{}}}", "02 00 | 05 00 | 00 00 | 06 00 00 00 | 02 00 00 00 | 00 00"},
      {"Kinds", "{s='\\0\\255', d=-0.5, b=true, i=7}",
       "04 00 | 00 00 | 00 00 | 04 00 | 10 00 | 02 00 00 00 00 ff | 08 00 00 00 00 00 00 00 00 00 e0 bf"},
      {"Kinds", "{ss={'a', ''}, fs={0.5, -2.5}}",
       "04 00 | 0d 00 | 00 00 | 05 00 | 00 00 |"
       "09 00 00 00 | 01 00 00 00 61 | 00 00 00 00 |"
       "09 00 00 00 | 04 | 05 00 00 00 | e7 ff ff ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    // The value is spliced in as Lua source and evaluated once into v, so the table that was
    // encoded is also the one compared.
    std::string code = std::string("local v = ") + c.value + "\nlocal bytes = core.encode(st'" + c.type +
                       "', v)\nlocal t, n = core.decode(st'" + c.type +
                       "', bytes)\nreturn hex(bytes), same(t, v), n == #bytes";
    EXPECT_EQ(lua.Eval(code), HexDigits(c.bytes) + " | true | true");
  }
}

// Keyed arrays and maps use the plain array's bytes; only the Lua side differs.
TEST_F(WireFormatTest, KeyedArraysAndMapsShareThePlainArrayForm) {
  // sub(13) drops the first 12 hex digits: the slot count, the skip and the blob slot. The skips
  // differ, since keyed is tag 12 (17 00) and ps is tag 10 (13 00). The 25 bytes are 6 for the
  // slots, 4 + 4 for the two lengths and 11 for the Person. The decoded key comes from the
  // element's name, which also stays in the element.
  EXPECT_EQ(lua.Eval("local a = enc('Kinds', {keyed = {Bob = {name='Bob'}}})\n"
                     "local b = enc('Kinds', {ps = {{name='Bob'}}})\n"
                     "return a:sub(13) == b:sub(13), dec('Kinds', a)"),
            "true | {keyed={Bob={name=\"Bob\"}}} | 25");
  // The pair x = 5 becomes one Entry: the key goes to its tag 0 and the value to its tag 1, as 2 *
  // (5 + 1) = 12 (0c).
  EXPECT_EQ(
      lua.Eval("local bytes = enc('Kinds', {map = {x = 5}})\n"
               "return bytes, dec('Kinds', bytes)"),
      HexDigits(
          "02 00 | 19 00 | 00 00 | 0f 00 00 00 | 0b 00 00 00 | 02 00 | 00 00 | 0c 00 | 01 00 00 00 78") +
          " | {map={x=5}} | 25");
}

struct DecodeCase {
  const char* what;
  const char* type;
  const char* bytes;
  const char* result;  // show() of the table and the consumed count, or the error
};

TEST_F(WireFormatTest, DecoderRules) {
  // Fields the type does not know are passed over, but their blobs still count as used, 12 bytes
  // in the third row. Bytes after the message are left alone only at the top level: a nested
  // struct has to fill its blob exactly, so 00 00 00 fails because {} uses two of the three.
  // Four-byte doubles are widened as integers are, so 1 becomes the 64-bit pattern 1, the smallest
  // positive double, and ff ff ff ff becomes all ones, a NaN.
  const DecodeCase cases[] = {
      {"empty struct", "T", "00 00", "{} | 2"},
      {"trailing bytes are left alone", "T", "01 00 02 00 | ff ff ff", "{i=0} | 4"},
      {"unknown tag's blob is consumed", "T", "02 00 | 11 00 | 00 00 | 02 00 00 00 aa bb", "{} | 12"},
      {"unknown inline tag", "T", "02 00 | 01 00 | 08 00", "{} | 6"},
      {"4-byte integer is sign-extended", "T", "01 00 00 00 04 00 00 00 fe ff ff ff", "{i=-2} | 12"},
      {"8-byte integer", "T", "01 00 00 00 08 00 00 00 01 00 00 00 00 00 00 00", "{i=1} | 16"},
      {"any non-zero boolean slot is true", "Kinds", "02 00 | 03 00 | 06 00", "{b=true} | 6"},
      {"decimal decodes to a float", "Data", "02 00 | 0b 00 | 02 00", "{fpn=0f} | 6"},
      {"4-byte double is a sign-extended bit pattern", "Kinds",
       "02 00 | 01 00 | 00 00 | 04 00 00 00 01 00 00 00", "{d=4.9406564584124654e-324f} | 14"},
      {"width byte alone is an empty array", "Data", "01 00 | 00 00 | 01 00 00 00 | 04", "{numbers={}} | 9"},
      {"width byte alone for doubles", "Data", "02 00 | 09 00 | 00 00 | 01 00 00 00 | 08",
       "{doubles={}} | 11"},
      {"4-byte doubles in an array", "Data", "02 00 | 09 00 | 00 00 | 05 00 00 00 | 04 | ff ff ff ff",
       "{doubles={-nanf}} | 15"},
      {"boolean array bytes", "Data", "02 00 | 01 00 | 00 00 | 02 00 00 00 | 00 07",
       "{bools={false,true}} | 12"},
      {"empty input", "T", "", "error: decode error"},
      {"one byte", "T", "00", "error: decode error"},
      {"slots cut short", "T", "02 00 02 00", "error: decode error"},
      {"blob length cut short", "Person", "01 00 00 00 05 00 00", "error: decode error"},
      {"blob cut short", "Person", "01 00 00 00 05 00 00 00 41 6c", "error: decode error"},
      {"blob length past the end", "Person", "01 00 00 00 ff ff ff ff 41", "error: decode error"},
      {"3-byte integer", "T", "01 00 00 00 03 00 00 00 01 02 03", "error: decode error"},
      {"inline string", "Person", "01 00 02 00", "error: decode error"},
      {"inline double", "Kinds", "02 00 01 00 02 00", "error: decode error"},
      {"inline array", "Data", "01 00 02 00", "error: decode error"},
      {"boolean in the data part", "Kinds", "02 00 | 03 00 | 00 00 | 01 00 00 00 01", "error: decode error"},
      {"bad width byte", "Data", "01 00 | 00 00 | 05 00 00 00 | 02 | 01 00 00 00", "error: decode error"},
      {"elements not a multiple of the width", "Data", "01 00 | 00 00 | 04 00 00 00 | 04 | 01 00 00",
       "error: decode error"},
      {"string elements not filling the array", "Kinds",
       "02 00 | 0d 00 | 00 00 | 06 00 00 00 | 01 00 00 00 61 62 63", "error: decode error"},
      {"string element cut short", "Kinds", "02 00 | 0d 00 | 00 00 | 03 00 00 00 | 01 00 00",
       "error: decode error"},
      {"nested struct not fully used", "Person",
       "02 00 | 05 00 | 00 00 | 07 00 00 00 | 03 00 00 00 | 00 00 00", "error: decode error"},
      {"nested struct longer than its blob", "Kinds", "02 00 | 11 00 | 00 00 | 03 00 00 00 | 01 00 02",
       "error: decode error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected texts mark a float with a trailing f, so {fpn=0f} and {i=0} also check which
    // Lua number type was decoded.
    EXPECT_EQ(lua.Eval(std::string("return dec('") + c.type + "', '" + HexDigits(c.bytes) + "')"), c.result);
  }
}

TEST_F(WireFormatTest, DecimalsRoundHalfAwayFromZero) {
  // The scale of integer(2) is 100. 0.125 gives 12.5, rounded to 13 and stored as 2 * 14 = 28
  // (1c); a negative result cannot sit in a slot and takes a blob. 327.67 gives 32767, one above
  // the largest slot value. 1e300 is far beyond 64 bits and is expected as the smallest signed
  // 64-bit integer.
  const EncodeCase cases[] = {
      {"Data", "{fpn=0.125}", "02 00 | 0b 00 | 1c 00"},                             // 12.5 -> 13
      {"Data", "{fpn=-0.125}", "02 00 | 0b 00 | 00 00 | 04 00 00 00 f3 ff ff ff"},  // -12.5 -> -13
      {"Data", "{fpn=327.67}", "02 00 | 0b 00 | 00 00 | 04 00 00 00 ff 7f 00 00"},
      {"Data", "{fpn='1.5'}", "02 00 | 0b 00 | 2e 01"},  // a numeric string
      {"Data", "{fpn={}}", "02 00 | 0b 00 | 02 00"},     // not a number: 0
      {"Data", "{fpn=1e300}", "02 00 | 0b 00 | 00 00 | 08 00 00 00 00 00 00 00 00 00 00 80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Only the bytes are compared, because rounding loses the input: 0.125 is stored as 13
    // hundredths.
    EXPECT_EQ(lua.Eval(std::string("return enc('") + c.type + "', " + c.value + ")"), HexDigits(c.bytes));
  }
}

TEST_F(WireFormatTest, DecodedLuaTypes) {
  // f and d are passed as the integers 2 and 1 and still come back as floats, since the schema
  // type decides and not the value given. math.type is needed to see this, because 2 == 2.0 holds
  // in Lua.
  EXPECT_EQ(
      lua.Eval("local t = core.decode(st'Kinds', core.encode(st'Kinds', {i = 3, f = 2, d = 1, a = {1}}))\n"
               "return math.type(t.i), math.type(t.f), math.type(t.d), math.type(t.a[1])"),
      "integer | float | float | integer");
}

}  // namespace
}  // namespace sproto::test
