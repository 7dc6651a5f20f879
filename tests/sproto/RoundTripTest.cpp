// Random messages over a schema with every field kind survive encode, pack, unpack and
// decode unchanged; the README's AddressBook has its published sizes.

#include <gtest/gtest.h>

#include "LuaHarness.h"

namespace sproto::test {
namespace {

// sp, All and message are globals because the test uses them from a later Eval; the local helpers
// live on as upvalues. integer() aims at the width limits: 32766 is the largest inline value, as
// (32766 + 1) * 2 = 65534 fits 16 bits and 32767 would need 65536. decimal() divides whole numbers
// by the field's scale, so no digits are lost. keyed uses each entry's own id as its key, since
// decoding rebuilds the key from it. Each field is present two times in three, and self nests at
// most three levels below the top.
const char* kGenerator = R"lua(
sp = schema[[
  .All {
    i 0 : integer  d 1 : integer(3)  b 2 : boolean  s 3 : string  x 4 : binary  f 5 : double
    p 6 : Sub  is 7 : *integer  ds 8 : *integer(2)  bs 9 : *boolean  ss 10 : *string  xs 11 : *binary
    fs 12 : *double  ps 13 : *Sub  keyed 14 : *Sub(id)  map 15 : *Pair()  self 17 : All  far 30000 : integer
  }
  .Sub { id 0 : integer  name 1 : string }
  .Pair { k 0 : integer  v 1 : Sub }
]]
All = core.querytype(sp, "All")
local R = math.random
local function integer()
  local pick = R(4)
  if pick == 1 then return R(0, 32766) end
  if pick == 2 then return R(-(1 << 31), (1 << 31) - 1) end
  if pick == 3 then return R(math.mininteger, math.maxinteger) end
  return ({0, 32767, -1, math.mininteger, math.maxinteger, 1 << 31, -(1 << 31)})[R(7)]
end
local function decimal(scale) return R(-(1 << 40), 1 << 40) / scale end
local function double()
  local pick = R(4)
  if pick == 1 then return (R() - 0.5) * 2.0 ^ R(-1000, 1000) end
  if pick == 2 then return ({0.0, -0.0, math.huge, -math.huge, 0 / 0, 2.0 ^ -1074})[R(6)] end
  return R(-1000, 1000) / 8
end
local function bytes()
  local t = {}
  for i = 1, R(0, 12) do t[i] = string.char(R(0, 255)) end
  return table.concat(t)
end
local function list(make)
  local t = {}
  for i = 1, R(0, 5) do t[i] = make() end
  return t
end
local function sub() return {id = integer(), name = R(2) == 1 and bytes() or nil} end
function message(depth)
  local m = {}
  local function maybe(k, make) if R(3) > 1 then m[k] = make() end end
  maybe("i", integer)
  maybe("d", function() return decimal(1000) end)
  maybe("b", function() return R(2) == 1 end)
  maybe("s", bytes)
  maybe("x", bytes)
  maybe("f", double)
  maybe("p", sub)
  maybe("is", function() return list(integer) end)
  maybe("ds", function() return list(function() return decimal(100) end) end)
  maybe("bs", function() return list(function() return R(2) == 1 end) end)
  maybe("ss", function() return list(bytes) end)
  maybe("xs", function() return list(bytes) end)
  maybe("fs", function() return list(double) end)
  maybe("ps", function() return list(sub) end)
  maybe("keyed", function()
    local t = {}
    for _ = 1, R(0, 4) do local s = sub() t[s.id] = s end
    return t
  end)
  maybe("map", function()
    local t = {}
    for _ = 1, R(0, 4) do t[integer()] = sub() end
    return t
  end)
  maybe("far", integer)
  if depth < 3 then maybe("self", function() return message(depth + 1) end) end
  return m
end
)lua";

TEST(RoundTripTest, RandomMessagesOfEveryFieldKind) {
  LuaHarness lua;
  ASSERT_EQ(lua.Eval(kGenerator), "");
  // The fixed seed repeats the same messages on each run, so the n returned with a failure can be
  // reproduced. Only the first decode compares the consumed length, because packing may pad the
  // data with zeros. The final total must exceed 10000 bytes, over 25 per message on average,
  // which guards against a generator that yields almost nothing.
  EXPECT_EQ(lua.Eval("math.randomseed(20251)\n"
                     "local total = 0\n"
                     "for n = 1, 400 do\n"
                     "  local m = message(0)\n"
                     "  local bytes = core.encode(All, m)\n"
                     "  local t, used = core.decode(All, bytes)\n"
                     "  if used ~= #bytes then return 'consumed', n end\n"
                     "  if not same(t, m) then return 'differs', n, show(m), show(t) end\n"
                     "  local u = core.decode(All, core.unpack(core.pack(bytes)))\n"
                     "  if not same(u, m) then return 'differs after packing', n end\n"
                     "  total = total + #bytes\n"
                     "end\n"
                     "return 'ok', total > 10000"),
            "ok | true");
}

// The README's sample: 130 bytes encoded, 83 packed.
TEST(RoundTripTest, AddressBookHasItsPublishedSizes) {
  LuaHarness lua;
  // The keys of person repeat the ids because the list is keyed by id. The 130 bytes add up as
  // follows. Alice takes 10 for the header, including a skip over the absent email, 9 for the name
  // and 49 for two phones, 68 in all; Bob takes 10 + 7 + 29 = 46. Each person has a 4-byte length
  // in front, and the book adds a 4-byte header and a 4-byte list length: 8 + 72 + 50 = 130.
  EXPECT_EQ(lua.Eval(R"lua(
    local sp = schema[[
      .Person {
        name 0 : string
        id 1 : integer
        email 2 : string
        .PhoneNumber { number 0 : string  type 1 : integer }
        phone 3 : *PhoneNumber
      }
      .AddressBook { person 0 : *Person(id) }
    ]]
    local ab = {
      person = {
        [10000] = { name = "Alice", id = 10000,
                    phone = { { number = "123456789", type = 1 }, { number = "87654321", type = 2 } } },
        [20000] = { name = "Bob", id = 20000, phone = { { number = "01234567890", type = 3 } } },
      },
    }
    local st = core.querytype(sp, "AddressBook")
    local bytes = core.encode(st, ab)
    return #bytes, #core.pack(bytes), same(core.decode(st, bytes), ab)
  )lua"),
            "130 | 83 | true");
}

}  // namespace
}  // namespace sproto::test
