// Hostile input: random and mutated bytes to decode, unpack and newproto, and truncated
// messages. Each gives a result or one of the core's own errors, never a crash.

#include <gtest/gtest.h>

#include <fstream>

#include "LuaHarness.h"
#include "support/ResidentMemory.h"

namespace sproto::test {
namespace {

// Feeds damaged bytes to the sproto core through its Lua functions and accepts only a result or an
// expected error. This script runs before each test: it compiles a schema with many kinds of
// field, encodes `sample` from it and defines the helpers. randomBytes and mutate make the inputs,
// and checkDecode judges a decode by the `allowed` list. The loops run inside Lua and return at
// the first unexpected outcome, so the comparison in C++ shows what went wrong. The random tests
// fix their seeds, so each repeats its own inputs.
const char* kSetup = R"lua(
schemaText = [[
  .All {
    i 0 : integer  d 1 : integer(3)  b 2 : boolean  s 3 : string  f 5 : double  p 6 : Sub
    is 7 : *integer  bs 9 : *boolean  ss 10 : *string  fs 12 : *double  ps 13 : *Sub
    keyed 14 : *Sub(id)  map 15 : *Pair()  self 17 : All
  }
  .Sub { id 0 : integer  name 1 : string }
  .Pair { k 0 : integer  v 1 : Sub }
  p 1 { request All response Sub }
  q 2 { response nil }
]]
sp = schema(schemaText)
All = core.querytype(sp, "All")
allowed = {
  ["decode error"] = true, ["The table is too deep"] = true,
  ["Can't find main index (tag=0) in [keyed]"] = true,
  ["Can't find key field in [map]"] = true, ["Can't find value field in [map]"] = true,
}
function randomBytes(n)
  local t = {}
  for i = 1, n do t[i] = string.char(math.random(0, 255)) end
  return table.concat(t)
end
function mutate(s)
  local pos = math.random(1, #s)
  local pick = math.random(3)
  if pick == 1 then return s:sub(1, pos - 1) .. string.char(math.random(0, 255)) .. s:sub(pos + 1) end
  if pick == 2 then return s:sub(1, pos - 1) .. s:sub(pos + 1) end
  return s:sub(1, pos) .. string.char(math.random(0, 255)) .. s:sub(pos + 1)
end
-- Returns nil when decoding `bytes` succeeded or failed with an allowed error.
function checkDecode(bytes)
  local ok, err = pcall(core.decode, All, bytes)
  if not ok and not allowed[err] then return err end
end
sample = core.encode(All, {
  i = 70000, d = 1.5, b = true, s = "text", f = 0.25, p = {id = 1, name = "n"}, is = {1, 1 << 40},
  bs = {true}, ss = {"a", "b"}, fs = {1.0}, ps = {{id = 2}}, keyed = {[3] = {id = 3}},
  map = {[4] = {id = 5}}, self = {i = 1, self = {s = "deep"}},
})
)lua";

class BadInputTest : public ::testing::Test {
 protected:
  // Eval gives an empty string for a script that returns nothing and the error text for one that
  // fails, so a broken setup stops the test here.
  void SetUp() override { ASSERT_EQ(lua.Eval(kSetup), ""); }
  LuaHarness lua;
};

using testsupport::ResidentKb;

// Failing calls must give back all they took. A Lua error that jumps over instrumented frames
// leaves them on the thread sanitizer's shadow stack, at tens of kB each over a test's run.
TEST_F(BadInputTest, FailingCallsGiveTheirMemoryBack) {
  // Each round makes three failing calls: bytes too short for the header they announce, a packed
  // stream that ends after its 0xff marker, and a string where an integer belongs. The asserts
  // turn an unexpected success into an error.
  const char* kFail =
      "for n = 1, 2000 do\n"
      "  assert(not pcall(core.decode, All, 'xyz'))\n"
      "  assert(not pcall(core.unpack, '\\255'))\n"
      "  assert(not pcall(core.encode, All, {i = 'x'}))\n"
      "end\n"
      "collectgarbage()\n";
  // The first run lets the Lua heap and the allocator grow to their working size, so that the
  // second one measures only what is not given back.
  ASSERT_EQ(lua.Eval(kFail), "");
  const long before = ResidentKb();
  ASSERT_EQ(lua.Eval(kFail), "");
  // The limit is 16 MiB for 6000 failing calls, so losing about 2.8 kB per call would exceed it.
  EXPECT_LT(ResidentKb() - before, 16 * 1024);
}

// Lengths run from 0 to 64, so empty input is covered. The allowed errors are compared as whole
// texts. That works because pcall calls the core function directly: with no Lua line as the
// caller, the message has no position in front.
TEST_F(BadInputTest, RandomBytesDecodeOrFailCleanly) {
  EXPECT_EQ(lua.Eval("math.randomseed(1)\n"
                     "for n = 1, 20000 do\n"
                     "  local err = checkDecode(randomBytes(math.random(0, 64)))\n"
                     "  if err then return err end\n"
                     "end\n"
                     "return 'ok'"),
            "ok");
}

// A mutation replaces, deletes or inserts one byte, and one to four of them pile up on a message.
// mutate needs a non-empty string, since math.random(1, 0) is an error; the sample has 210 bytes
// and loses at most four.
TEST_F(BadInputTest, MutatedMessagesDecodeOrFailCleanly) {
  EXPECT_EQ(lua.Eval("math.randomseed(2)\n"
                     "for n = 1, 20000 do\n"
                     "  local bytes = sample\n"
                     "  for _ = 1, math.random(1, 4) do bytes = mutate(bytes) end\n"
                     "  local err = checkDecode(bytes)\n"
                     "  if err then return err end\n"
                     "end\n"
                     "return 'ok'"),
            "ok");
}

// Tries the lengths 0 to 209. A prefix that decodes counts as a failure too, and the result then
// names its length. The 210 pins the size of the sample, so a change to the sample or its schema
// has to update it.
TEST_F(BadInputTest, EveryTruncatedMessageIsADecodeError) {
  EXPECT_EQ(lua.Eval("for n = 0, #sample - 1 do\n"
                     "  local ok, err = pcall(core.decode, All, sample:sub(1, n))\n"
                     "  if ok or err ~= 'decode error' then return n, err end\n"
                     "end\n"
                     "return 'ok', #sample"),
            "ok | 210");
}

// Even rounds unpack random bytes, odd rounds a packed sample with one mutation. Packing works on
// groups of eight bytes, so output of another length is wrong. What unpacks goes on to the
// decoder, which is thus tested with damaged but unpackable messages as well.
TEST_F(BadInputTest, RandomStreamsUnpackOrFailCleanly) {
  EXPECT_EQ(lua.Eval("math.randomseed(3)\n"
                     "local packed = core.pack(sample)\n"
                     "for n = 1, 20000 do\n"
                     "  local input = n % 2 == 0 and randomBytes(math.random(0, 40)) or mutate(packed)\n"
                     "  local ok, out = pcall(core.unpack, input)\n"
                     "  if ok then\n"
                     "    if #out % 8 ~= 0 then return 'length', #out end\n"
                     "    local err = checkDecode(out)\n"
                     "    if err then return err end\n"
                     "  elseif out ~= 'Invalid unpack stream' then\n"
                     "    return out\n"
                     "  end\n"
                     "end\n"
                     "return 'ok'"),
            "ok");
}

// Mutated schema binaries either load or give nothing; the ones that load still encode,
// decode and list their defaults.
TEST_F(BadInputTest, MutatedSchemasLoadOrGiveNothing) {
  // One round in five uses random bytes, so about 1000 inputs are random and 4000 are mutated.
  // newproto runs without pcall and has to return nothing for a bad schema instead of raising.
  // Errors from encode and decode are ignored, because a changed schema may no longer fit these
  // values; default has to succeed for each type found. The final loaded > 0 shows that the inner
  // checks ran at all.
  EXPECT_EQ(
      lua.Eval("math.randomseed(4)\n"
               "local bin = compile(schemaText)\n"
               "local loaded = 0\n"
               "for n = 1, 5000 do\n"
               "  local b = n % 5 == 0 and randomBytes(math.random(0, 64)) or mutate(bin)\n"
               "  local p = core.newproto(b)\n"
               "  if p then\n"
               "    loaded = loaded + 1\n"
               "    for _, name in ipairs({'All', 'Sub', 'Pair'}) do\n"
               "      local st = core.querytype(p, name)\n"
               "      if st then\n"
               "        local okd, d = pcall(core.default, st)\n"
               "        if not okd then return 'default', d end\n"
               "        pcall(core.encode, st, {i = 1, s = 'x', id = 2, is = {1}, keyed = {{id = 1}}})\n"
               "        pcall(core.decode, st, sample)\n"
               "        pcall(core.decode, st, randomBytes(20))\n"
               "      end\n"
               "    end\n"
               "    core.protocol(p, 1) core.protocol(p, 'q')\n"
               "    core.deleteproto(p)\n"
               "  end\n"
               "end\n"
               "return 'ok', loaded > 0"),
      "ok | true");
}

}  // namespace
}  // namespace sproto::test
