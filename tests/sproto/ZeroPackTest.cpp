// core.pack / core.unpack: the worked examples of the zero-packing, its raw runs, and the
// streams unpack refuses.

#include <gtest/gtest.h>

#include <string>

#include "LuaHarness.h"

namespace sproto::test {
namespace {

const char* kHelpers = R"lua(
function padded(s) return s .. string.rep("\0", (8 - #s % 8) % 8) end
full = "\1\2\3\4\5\6\7\8"
seven = "\1\2\3\0\5\6\7\8"
five = "\1\0\3\0\5\0\7\8"
)lua";

class ZeroPackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(lua.Eval(kHelpers), ""); }
  LuaHarness lua;
};

struct PackCase {
  const char* what;
  const char* input;   // Lua expression
  const char* packed;  // Lua expression
};

TEST_F(ZeroPackTest, PacksAndUnpacksTheWorkedExamples) {
  const PackCase cases[] = {
      {"two words", "unhex'08 00 00 00 03 00 02 00 19 00 00 00 aa 01 00 00'",
       "unhex'51 08 03 02 31 19 aa 01'"},
      {"30 non-zero bytes", "string.rep('\\x8a', 30)", "unhex'ff 03' .. string.rep('\\x8a', 30) .. '\\0\\0'"},
      {"README message 1", "unhex'03 00 00 00 1c 00 02 00 05 00 00 00 41 6c 69 63 65'",
       "unhex'51 03 1c 02 f1 05 41 6c 69 63 01 65'"},
      {"three bytes", "unhex'01 00 02'", "unhex'05 01 02'"},
      {"eight zero bytes", "string.rep('\\0', 8)", "'\\0'"},
      {"empty", "''", "''"},
      {"a 7-byte word joins a run", "full .. seven", "'\\xff\\1' .. full .. seven"},
      {"a 6-byte word joins a run", "full .. '\\1\\0\\3\\4\\5\\0\\7\\8'",
       "'\\xff\\1' .. full .. '\\1\\0\\3\\4\\5\\0\\7\\8'"},
      {"a 5-byte word ends a run", "full .. five", "'\\xff\\0' .. full .. '\\xd5\\1\\3\\5\\7\\8'"},
      {"a 7-byte word before any run", "seven .. full", "'\\xf7\\1\\2\\3\\5\\6\\7\\8\\xff\\0' .. full"},
      {"257 full words", "string.rep(full, 257)",
       "'\\xff\\xff' .. string.rep(full, 256) .. '\\xff\\0' .. full"},
      {"after 256 words a 7-byte word is a tag group", "string.rep(full, 256) .. seven",
       "'\\xff\\xff' .. string.rep(full, 256) .. '\\xf7\\1\\2\\3\\5\\6\\7\\8'"},
      {"a run takes the zero padding of the last word", "full .. '\\1\\2\\3\\4\\5\\6'",
       "'\\xff\\1' .. full .. '\\1\\2\\3\\4\\5\\6\\0\\0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string code = std::string("local input, packed = ") + c.input + ", " + c.packed +
                       "\nreturn hex(core.pack(input)) == hex(packed) or hex(core.pack(input)), "
                       "core.unpack(packed) == padded(input)";
    EXPECT_EQ(lua.Eval(code), "true | true");
  }
  EXPECT_EQ(lua.Eval("return #core.pack(string.rep(full, 257)), #core.unpack(unhex'51 03 1c 02 f1 05 41 6c "
                     "69 63 01 65')"),
            "2060 | 24");
}

TEST_F(ZeroPackTest, UnpackRefusesStreamsCutShort) {
  const char* cases[] = {
      "'\\xff'",                          // no count byte
      "'\\xff\\0\\1\\2\\3\\4\\5\\6\\7'",  // 7 of 8 raw bytes
      "'\\xff\\1' .. full",               // 8 of 16 raw bytes
      "'\\3\\1'",                         // two bits set, one byte
      "'\\x51\\8\\3\\2\\x31\\x19\\xaa'",  // last byte missing
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(lua.Eval(std::string("return core.unpack(") + input + ")"),
              "error: t:1: Invalid unpack stream");
  }
}

TEST_F(ZeroPackTest, PackedSizeStaysWithinTheBound) {
  // sz + 2*ceil(sz/2048) + 2 is what the output buffer is sized for.
  EXPECT_EQ(
      lua.Eval(
          "math.randomseed(7)\n"
          "for n = 0, 3000, 37 do\n"
          "  local t = {}\n"
          "  for i = 1, n do t[i] = string.char(math.random(0, 3) == 0 and 0 or math.random(1, 255)) end\n"
          "  local s = table.concat(t)\n"
          "  local p = core.pack(s)\n"
          "  if #p > n + 2 * ((n + 2047) // 2048) + 2 then return 'over', n end\n"
          "  if core.unpack(p) ~= padded(s) then return 'differs', n end\n"
          "end\n"
          "return 'ok'"),
      "ok");
}

}  // namespace
}  // namespace sproto::test
