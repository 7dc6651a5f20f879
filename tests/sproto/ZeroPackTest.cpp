// core.pack / core.unpack: the worked examples of the zero-packing, its raw runs, and the
// streams unpack refuses.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LuaHarness.h"
#include "sproto/ZeroPack.h"

namespace sproto::test {
namespace {

// Tests the packing from two sides: Lua snippets call core.pack and core.unpack through the
// fixture's harness, and a plain test calls Pack, UnpackedSize and Unpack directly on random
// bytes. The snippets use the Lua globals defined here, which SetUp loads before each fixture
// test. The direct test compares Pack with PackByTheRules, a second packing written for clarity.
// Unpacking yields whole 8-byte words, so results are compared with the zero-padded input.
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

// Both expressions are pasted into a Lua chunk as source text, so a backslash meant for Lua is
// doubled in the C++ literal.
struct PackCase {
  const char* what;
  const char* input;   // Lua expression
  const char* packed;  // Lua expression
};

TEST_F(ZeroPackTest, PacksAndUnpacksTheWorkedExamples) {
  // In the first case the word 08 00 00 00 03 00 02 00 has non-zero bytes at 0, 4 and 6, so its
  // tag is 0x01 + 0x10 + 0x40 = 0x51, followed by 08 03 02.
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
    // The first result is true on a match and otherwise the hex actually produced, so that a
    // failure shows the bytes.
    std::string code = std::string("local input, packed = ") + c.input + ", " + c.packed +
                       "\nreturn hex(core.pack(input)) == hex(packed) or hex(core.pack(input)), "
                       "core.unpack(packed) == padded(input)";
    EXPECT_EQ(lua.Eval(code), "true | true");
  }
  // 256 words make a run of 2 + 2048 bytes and the last word one of 2 + 8, 2060 in all; the second
  // stream holds three tag groups, so 24 bytes.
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

// The step of 37 is odd, so the lengths reach every remainder modulo 8. The last, 2997, lies past
// one full run: its bound is 2997 + 2 * 2 + 2 = 3003.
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

// The packing spelled out byte by byte, word by word, as the format describes it.
std::vector<uint8_t> PackByTheRules(std::vector<uint8_t> in) {
  // Works on its own copy; resize fills with zeros, so 9 bytes become 16 and the loop below sees
  // only whole words.
  in.resize((in.size() + 7) / 8 * 8);
  std::vector<uint8_t> out;
  // Index in out of the open run's 0xff; the count byte after it is rewritten as the run grows.
  // runWords is 0 when no run is open.
  size_t runAt = 0;
  int runWords = 0;
  for (size_t w = 0; w < in.size(); w += 8) {
    int nonZero = 0;
    uint8_t tag = 0;
    for (int b = 0; b < 8; ++b)
      if (in[w + b]) tag |= static_cast<uint8_t>(1 << b), ++nonZero;
    // A run already open also takes words with one or two zero bytes, copied raw. It ends at 256
    // words because the count byte cannot hold more than 255.
    if (runWords > 0 && nonZero >= 6 && runWords < 256) {
      out.insert(out.end(), in.begin() + static_cast<long>(w), in.begin() + static_cast<long>(w + 8));
      // The count is the words after the first: the second word stores 1 and the 256th stores 255.
      out[runAt + 1] = static_cast<uint8_t>(runWords++);
      continue;
    }
    runWords = 0;
    // Eight non-zero bytes are needed to open a run, since a tag of 0xff marks one; a 7-byte word
    // here becomes a tag group.
    if (nonZero == 8) {
      runAt = out.size();
      out.push_back(0xff);
      out.push_back(0);
      out.insert(out.end(), in.begin() + static_cast<long>(w), in.begin() + static_cast<long>(w + 8));
      runWords = 1;
      continue;
    }
    // A word of zeros leaves just this 0 byte, as no bit is set and nothing follows.
    out.push_back(tag);
    for (int b = 0; b < 8; ++b)
      if (in[w + b]) out.push_back(in[w + b]);
  }
  return out;
}

// Random inputs of every length up to a few words past a full run, at zero densities from none
// to all: packing matches the rules byte for byte and unpacking restores the padded input.
TEST(ZeroPackWordsTest, PackMatchesTheRulesAndUnpackRestoresTheInput) {
  std::mt19937 random(11);
  for (int zeroPercent : {0, 5, 25, 50, 90, 100}) {
    // 2048 bytes are exactly 256 words; 4100 pad to 513 words, which without zeros make two full
    // runs and a run of one.
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{63}, size_t{2048},
                        size_t{2061}, size_t{4100}}) {
      std::vector<uint8_t> in(size);
      for (auto& byte : in)
        byte = static_cast<int>(random() % 100) < zeroPercent ? 0 : static_cast<uint8_t>(1 + random() % 255);
      // Pack writes into a buffer of the largest size it may need, and its return value then trims
      // the vector.
      std::vector<uint8_t> packed(PackBound(size));
      packed.resize(Pack(in.data(), size, packed.data()));
      ASSERT_EQ(packed, PackByTheRules(in)) << zeroPercent << "% zeros, " << size << " bytes";
      const int64_t unpackedSize = UnpackedSize(packed.data(), packed.size());
      ASSERT_EQ(unpackedSize, static_cast<int64_t>((size + 7) / 8 * 8));
      std::vector<uint8_t> unpacked(static_cast<size_t>(unpackedSize));
      Unpack(packed.data(), packed.size(), unpacked.data());
      in.resize(unpacked.size());
      ASSERT_EQ(unpacked, in) << zeroPercent << "% zeros, " << size << " bytes";
    }
  }
}

}  // namespace
}  // namespace sproto::test
