// The twelve functions of "sproto.core" as scripts call them: results, handles, quirks and
// the exact error texts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <lua.hpp>

#include "LuaHarness.h"

namespace sproto::test {
namespace {

// Calls the functions of sproto.core from Lua and compares results and error messages as text.
// This script runs before each test and leaves the schema `sp` and the helpers: st looks up a
// type, enc encodes a table to hex, and chain and nested build deep tables and deep messages. Most
// tests are tables of snippets that RunCases evaluates in order in one Lua state, so what a
// snippet leaves in globals or global slots is there for the next.
const char* kSchema = R"lua(
sp = schema[[
  .Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person }
  .Empty {}
  .Data { numbers 0 : *integer  double 4 : double  fpn 6 : integer(2) }
  .Book { people 0 : *Person(name)  tags 1 : *Tag() }
  .Plain { people 0 : *Person  tags 1 : *Tag }
  .Tag { key 0 : string  value 1 : integer }
  .S { s 0 : string }
  .Defaults { i 0 : integer  f 1 : integer(2)  d 2 : double  b 3 : boolean  s 4 : string  x 5 : binary
              p 6 : Person  ps 7 : *Person  is 8 : *integer  bs 9 : *boolean  fs 10 : *integer(1) }
  foobar 1 { request { what 0 : string } response { ok 0 : boolean } }
  ping 2 { response nil }
  note 3 { request Person }
  bare 4 {}
]]
function st(name) return core.querytype(sp, name) end
function enc(name, t) return hex(core.encode(st(name), t)) end
function chain(n)
  local top = {}
  local t = top
  for i = 2, n do local c = {} t.children = {c} t = c end
  return top
end
-- `levels` Person structs nested through children, the innermost being `inner` bytes.
function nested(levels, inner)
  local b = inner
  for i = 2, levels do
    local array = string.pack("<s4", b)
    b = "\2\0\5\0\0\0" .. string.pack("<s4", array)
  end
  return b
end
)lua";

class CoreFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(lua.Eval(kSchema), ""); }
  // Each test gets a new Lua state, so globals do not pass from test to test. The slots of
  // saveproto do, as they do not belong to a state.
  LuaHarness lua;
};

// A snippet and the text Eval has to give for it: its results joined with " | ", or "error: " and
// the message. The "t:1:" in messages is the position in the snippet, which is why moving a call
// to another line changes the expected text.
struct Case {
  const char* code;
  const char* result;
};

// Uses EXPECT, so a failing row does not hide the later ones; the trace names the snippet that
// failed.
void RunCases(LuaHarness& lua, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->code);
    EXPECT_EQ(lua.Eval(c->code), c->result);
  }
}

TEST_F(CoreFunctionsTest, ModuleHasExactlyTheTwelveFunctions) {
  // pairs has no fixed order, so the names are sorted first. The count and the full list make an
  // added function fail as well as a missing one.
  EXPECT_EQ(lua.Eval("local names = {}\n"
                     "for k, v in pairs(core) do names[#names + 1] = k .. ':' .. type(v) end\n"
                     "table.sort(names) return #names, table.concat(names, ',')"),
            "12 | decode:function,default:function,deleteproto:function,dumpproto:function,encode:function,"
            "loadproto:function,newproto:function,pack:function,protocol:function,querytype:function,"
            "saveproto:function,unpack:function");
}

TEST_F(CoreFunctionsTest, SchemaHandles) {
  // select('#', ...) counts results, which tells returning nothing from returning nil.
  // newproto(123) is no type error because Lua turns the number into a string, which then fails to
  // load like other bad bytes. Type names are case-sensitive, and a protocol's request and
  // response are types named after it, such as foobar.request. Looking up the same type twice
  // gives equal handles.
  const Case cases[] = {
      {"return core.newproto({})", "error: t:1: bad argument #1 to 'newproto' (string expected, got table)"},
      {"return select('#', core.newproto('\\0\\0'))", "0"},
      {"return select('#', core.newproto(123))", "0"},
      {"return type(sp)", "userdata"},
      {"return core.deleteproto(nil)", "error: t:1: bad argument #1 to 'deleteproto' (Need a sproto object)"},
      {"return core.dumpproto(1)", "error: t:1: bad argument #1 to 'dumpproto' (Need a sproto_type object)"},
      {"return core.querytype(nil, 'Person')",
       "error: t:1: bad argument #1 to 'querytype' (Need a sproto object)"},
      {"return core.querytype(sp)",
       "error: t:1: bad argument #2 to 'querytype' (string expected, got no value)"},
      {"return select('#', core.querytype(sp, 'Nope'))", "0"},
      {"return select('#', core.querytype(sp, 'person'))", "0"},
      {"return type(st'Person'), type(st'foobar.request'), st'Person' == st'Person'",
       "userdata | userdata | true"},
      // A call site without a name falls back to the module's name.
      {"return select(2, pcall(core.querytype, nil, 'Person'))",
       "bad argument #1 to 'sproto.core.querytype' (Need a sproto object)"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

// Handles are checked against the live schemas, so misuse is an argument error.
TEST_F(CoreFunctionsTest, StaleAndMixedUpHandlesAreRefused) {
  // Deleting a schema also ends the handles of its types, so both p and a are refused afterwards,
  // and so is a second delete. The other rows pass live userdata of the wrong kind: a type for a
  // schema, a schema for a type, and a Lua file handle.
  const Case cases[] = {
      {"local p = core.newproto(compile'.A { a 0 : integer }')\n"
       "local a = core.querytype(p, 'A')\n"
       "core.deleteproto(p)\n"
       "return select(2, pcall(core.querytype, p, 'A')), select(2, pcall(core.encode, a, {})),\n"
       "       select(2, pcall(core.deleteproto, p))",
       "bad argument #1 to 'sproto.core.querytype' (Need a sproto object) | "
       "bad argument #1 to 'sproto.core.encode' (Need a sproto_type object) | "
       "bad argument #1 to 'sproto.core.deleteproto' (Need a sproto object)"},
      {"return core.querytype(st'Person', 'Person')",
       "error: t:1: bad argument #1 to 'querytype' (Need a sproto object)"},
      {"return core.encode(sp, {})", "error: t:1: bad argument #1 to 'encode' (Need a sproto_type object)"},
      {"return core.decode(io.stdout, '')",
       "error: t:1: bad argument #1 to 'decode' (Need a sproto_type object)"},
      {"return core.deleteproto(st'Person')",
       "error: t:1: bad argument #1 to 'deleteproto' (Need a sproto object)"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

TEST_F(CoreFunctionsTest, EncodeChecksValues) {
  // In the hex, each number is little-endian, starting with a 16-bit field count. An odd field
  // value v skips (v + 1) / 2 tags, an even one holds the integer v / 2 - 1, and 0 means that the
  // value follows in the data part. For {age=3.0}, 0200 is two fields, 0100 skips tag 0, and 0800
  // is 8 / 2 - 1 = 3. For the double, 0700 skips four tags to reach tag 4, and the data part holds
  // a length of 8 and eight zero bytes.
  const Case cases[] = {
      {"return core.encode(nil, {})", "error: t:1: bad argument #2 to 'encode' (nil expected, got table)"},
      {"return core.encode(nil)", "error: t:1: bad argument #2 to 'encode' (nil expected, got no value)"},
      {"return '[' .. core.encode(nil, nil) .. ']'", "[]"},
      {"return core.encode(st'Person', nil)", "error: attempt to index a nil value"},
      {"return enc('Empty', nil)", "0000"},
      {"return core.encode(st'Person', {age=1.5})",
       "error: t:1: Person.age[0] is not an integer (Is a number)"},
      {"return core.encode(st'Person', {age=2^63})",
       "error: t:1: Person.age[0] is not an integer (Is a number)"},
      {"return core.encode(st'Person', {age=true})",
       "error: t:1: Person.age[0] is not an integer (Is a boolean)"},
      {"return core.encode(st'Person', {age='x'})",
       "error: t:1: Person.age[0] is not an integer (Is a string)"},
      {"return enc('Person', {age=3.0}), enc('Person', {age='12'})", "020001000800 | 020001001a00"},
      {"return core.encode(st'Person', {marital=1})",
       "error: t:1: Person.marital[0] is not a boolean (Is a number)"},
      {"return core.encode(st'Person', {name=5})",
       "error: t:1: Person.name[0] is not a string (Is a number)"},
      {"return core.encode(st'Person', {name={}})",
       "error: t:1: Person.name[0] is not a string (Is a table)"},
      {"return enc('Data', {double='x'})", "020007000000080000000000000000000000"},
      {"return core.encode(st'Person', {children={5}})", "error: attempt to index a number value"},
      {"return enc('Person', {children={'abc'}})",
       "0200050000000600000002000000"
       "0000"},
      {"return core.encode(st'Person', {children=5})",
       "error: t:1: Person.children(1) should be a table or an userdata with metamethods (Is a number)"},
      {"return core.encode(st'Person', {children='x'})",
       "error: t:1: Person.children(1) should be a table or an userdata with metamethods (Is a string)"},
      {"return core.encode(st'Data', {numbers={1, 2, 'x'}})",
       "error: t:1: Data.numbers[3] is not an integer (Is a string)"},
      {"return core.encode(st'Person', {children={{}, {name=false}}})",
       "error: t:1: Person.name[0] is not a string (Is a boolean)"},
      {"return enc('Data', {numbers={1, nil, 3}})", "01000000050000000401000000"},
      {"return enc('Person', {unknown=1, age=7})", "020001001000"},
      {"return enc('Person', setmetatable({}, {__index = function(_, k) if k == 'age' then return 7 end "
       "end}))",
       "020001001000"},
      {"return enc('Data', {numbers=setmetatable({}, {__index = function(_, i) if i <= 2 then return i * 10 "
       "end end})})",
       "0100000009000000040a00000014000000"},
  };
  // Arrays are read from index 1 up to the first nil, so {1, nil, 3} sends a single element.
  // Lookups honour __index, which lets a proxy table be encoded. Lua strings can be indexed, so
  // 'abc' as a child counts as a struct without fields, while the number 5 raises Lua's own error.
  // In messages, [0] marks a field that is no array, and a nested error names the inner type and
  // field, not the path to them.
  RunCases(lua, std::begin(cases), std::end(cases));
}

// In Lua a keyed array is a table from each element's key field to the element, and a map goes
// from key straight to value. On the wire both look like plain arrays of structs, so Plain, with
// the same tags and types, can encode entries that lack a key or a value for Book to decode.
TEST_F(CoreFunctionsTest, KeyedArraysAndMapsInLua) {
  // Decoding takes the key from the element itself, so the entry stored under "wrong" comes back
  // under "Bob". Keyed arrays are walked with __pairs honoured. Map entries pass through the
  // fields of Tag, so a bad key or value is reported as Tag.key or Tag.value. Empty arrays are
  // sent and come back as empty tables instead of disappearing.
  const Case cases[] = {
      {"local b = core.encode(st'Book', {people={Bob={name='Bob', age=3}}, tags={x=1}})\n"
       "return show((core.decode(st'Book', b)))",
       "{people={Bob={age=3,name=\"Bob\"}},tags={x=1}}"},
      // The keys of a keyed array are not checked against the main index.
      {"local b = core.encode(st'Book', {people={wrong={name='Bob'}}})\n"
       "return show((core.decode(st'Book', b)))",
       "{people={Bob={name=\"Bob\"}}}"},
      {"local people = setmetatable({}, {__pairs = function() return next, {Ann = {name='Ann'}}, nil end})\n"
       "return show((core.decode(st'Book', core.encode(st'Book', {people=people}))))",
       "{people={Ann={name=\"Ann\"}}}"},
      {"return core.encode(st'Book', {tags={x='y'}})",
       "error: t:1: Tag.value[0] is not an integer (Is a string)"},
      {"return core.encode(st'Book', {tags={[1]=2}})",
       "error: t:1: Tag.key[0] is not a string (Is a number)"},
      {"return core.decode(st'Book', core.encode(st'Plain', {people={{age=1}}}))",
       "error: t:1: Can't find main index (tag=0) in [people]"},
      {"return core.decode(st'Book', core.encode(st'Plain', {tags={{value=1}}}))",
       "error: t:1: Can't find key field in [tags]"},
      {"return core.decode(st'Book', core.encode(st'Plain', {tags={{key='a'}}}))",
       "error: t:1: Can't find value field in [tags]"},
      // Map entries share one scratch table: a later entry without a value takes the last one.
      {"return show((core.decode(st'Book', core.encode(st'Plain', {tags={{key='a', value=1}, {key='b'}}}))))",
       "{tags={a=1,b=1}}"},
      {"return show((core.decode(st'Book', core.encode(st'Plain', {people={}, tags={}}))))",
       "{people={},tags={}}"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

// chain(n) and nested(n, inner) both count the outermost struct, so chain(64) has 63 levels of
// children below the top. Encode counts each struct, filled or not.
TEST_F(CoreFunctionsTest, DepthLimitIs64Structs) {
  // Each level that nested adds starts with two fields: 5 skips (5 + 1) / 2 = 3 tags to children,
  // and 0 says that its data follows. The data is the array with its length in front, holding one
  // struct with its own length. The innermost bytes are a Person named "x", whose name has to be
  // stored at level 65 and fails there.
  const Case cases[] = {
      {"return #core.encode(st'Person', chain(64)) > 0", "true"},
      {"return core.encode(st'Person', chain(65))", "error: t:1: The table is too deep"},
      {"local t = core.decode(st'Person', nested(64, '\\1\\0\\0\\0\\1\\0\\0\\0x')) return t ~= nil", "true"},
      {"return core.decode(st'Person', nested(65, '\\1\\0\\0\\0\\1\\0\\0\\0x'))",
       "error: t:1: The table is too deep"},
      // Depth counts where a value is stored, so an empty innermost struct still decodes.
      {"return core.decode(st'Person', nested(65, '\\0\\0')) ~= nil", "true"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

// The limit is 16 MiB = 16,777,216 bytes for an encoded message and for unpacked output, and pack
// has to stay within it too.
TEST_F(CoreFunctionsTest, SixteenMebibytesIsTheLimit) {
  // A message with one string spends 8 bytes on the count, the field and the length, so a string
  // of 16,777,208 bytes fits exactly. A zero byte unpacks to eight zeros, and 2,097,152 * 8 is
  // again the limit. Pack refuses 16 MiB of zeros although they would shrink to an eighth, so the
  // size of the result is not what decides. The shorter input gives one byte for each started
  // group of eight: 16,760,830 / 8 rounds up to 2,095,104.
  const Case cases[] = {
      {"return #core.encode(st'S', {s=string.rep('x', 16777216 - 8)})", "16777216"},
      {"return core.encode(st'S', {s=string.rep('x', 16777216 - 7)})",
       "error: t:1: object is too large (>16777216)"},
      {"return #core.unpack(string.rep('\\0', 2097152))", "16777216"},
      {"return core.unpack(string.rep('\\0', 2097153))", "error: t:1: object is too large (>16777216)"},
      {"return core.pack(string.rep('\\0', 16777216))", "error: t:1: object is too large (>16777216)"},
      {"return #core.pack(string.rep('\\0', 16760830))", "2095104"},
      // After a large message the scratch buffer serves small ones as before.
      {"return enc('Person', {age=1})", "020001000400"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

// Decode returns the table and the number of bytes used; the extra parentheses inside show(...)
// cut this to the table. With a nil type it returns nothing, whatever the bytes are, while an
// empty string for a real type is an error because the field count is missing.
TEST_F(CoreFunctionsTest, DecodeResultsAndArguments) {
  // A table passed as the last argument is filled and returned, keeping its other keys; with a
  // further argument after it, a new table is made. Values are stored in tag order and trigger
  // __newindex. In the failing message the four fields are a skip over name, age 4 / 2 - 1 = 1,
  // marital 2 / 2 - 1 = 0, and an inline value for children, which has to come as data. The first
  // two values are stored before that error.
  const Case cases[] = {
      {"return select('#', core.decode(nil, 'x'))", "0"},
      {"return core.decode(st'Person', 5)",
       "error: t:1: bad argument #2 to 'decode' (Need a string or userdata)"},
      {"return core.decode(st'Person', '')", "error: t:1: decode error"},
      {"return show((core.decode(st'Person', '\\0\\0'))), select(2, core.decode(st'Person', '\\0\\0'))",
       "{} | 2"},
      {"local t = {keep = 1}\n"
       "local r, n = core.decode(st'Person', core.encode(st'Person', {age=3}), t)\n"
       "return r == t, t.keep, t.age, n",
       "true | 1 | 3 | 6"},
      {"local t = {keep = 1}\n"
       "local r = core.decode(st'Person', core.encode(st'Person', {age=3}), t, 5)\n"
       "return r == t, r.keep, r.age",
       "false | nil | 3"},
      // A failed decode keeps what it had already stored in the caller's table.
      {"local t = {}\n"
       "local ok = pcall(core.decode, st'Person', unhex'04 00 01 00 04 00 02 00 02 00', t)\n"
       "return ok, t.name, t.age, t.marital",
       "false | nil | 1 | false"},
      {"local calls = {}\n"
       "local t = setmetatable({}, {__newindex = function(t, k, v) calls[#calls + 1] = k rawset(t, k, v) "
       "end})\n"
       "core.decode(st'Person', core.encode(st'Person', {name='a', age=1}), t)\n"
       "return table.concat(calls, ',')",
       "name,age"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

TEST_F(CoreFunctionsTest, BlobsMayBeUserdataWithASize) {
  // Static, so the memory behind the light userdata stays valid. The length is given because the
  // bytes contain zeros, at which a plain C string would end.
  static const std::string bytes("\x02\x00\x01\x00\x08\x00", 6);  // Person{age=3}
  // Lua owns this block and knows its size; the global set below keeps it from being collected.
  void* full = lua_newuserdatauv(lua.L(), bytes.size(), 0);
  std::memcpy(full, bytes.data(), bytes.size());
  lua_setglobal(lua.L(), "full");
  // A light userdata is a bare pointer without a size or an owner. The cast is there because the
  // Lua API takes a void*.
  lua_pushlightuserdata(lua.L(), const_cast<char*>(bytes.data()));
  lua_setglobal(lua.L(), "light");
  // For userdata the size follows the blob, so a result table moves one place back and size errors
  // name argument 3 of decode and argument 2 of unpack. The size 7 is refused because the full
  // userdata has 6 bytes; for a light one there is no real size to compare with. Packing fills up
  // the last group of eight, so the 6 bytes come back from unpack as 8.
  const Case cases[] = {
      {"local t, n = core.decode(st'Person', full, 6) return t.age, n", "3 | 6"},
      {"local t, n = core.decode(st'Person', light, 6) return t.age, n", "3 | 6"},
      {"local t = {} local r = core.decode(st'Person', light, 6, t) return r == t, t.age", "true | 3"},
      {"return hex(core.pack(full, 6)) == hex(core.pack(light, 6)), hex(core.unpack(core.pack(light, 6)))",
       "true | 0200010008000000"},
      {"return core.decode(st'Person', full)",
       "error: t:1: bad argument #3 to 'decode' (number expected, got no value)"},
      {"return core.decode(st'Person', full, 7)",
       "error: t:1: bad argument #3 to 'decode' (size out of range)"},
      {"return core.decode(st'Person', light, -1)",
       "error: t:1: bad argument #3 to 'decode' (size out of range)"},
      {"return core.pack(5)", "error: t:1: bad argument #1 to 'pack' (Need a string or userdata)"},
      {"return core.unpack(full, 7)", "error: t:1: bad argument #2 to 'unpack' (size out of range)"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

// A number finds a protocol by tag and gives its name; a string finds it by name and gives its
// tag. Types for request and response follow in both cases. The string '1' is taken as a name and
// finds nothing, while the float 1.0 works as tag 1.
TEST_F(CoreFunctionsTest, ProtocolLookups) {
  // ping declares `response nil` and gets a userdata that is truthy yet acts like a nil type:
  // encode gives an empty string and decode gives nothing. note has no response at all and gets
  // nil. Scripts can thus tell an empty answer from none; default accepts neither the marker nor
  // nil.
  const Case cases[] = {
      {"return core.protocol(nil, 1)",
       "error: t:1: bad argument #1 to 'protocol' (Need a sproto_type object)"},
      {"return select(2, pcall(core.protocol, nil, 1))",
       "bad argument #1 to 'sproto.core.protocol' (Need a sproto_type object)"},
      {"return core.protocol(sp, {})",
       "error: t:1: bad argument #2 to 'protocol' (Should be number or string)"},
      {"return select('#', core.protocol(sp, 99)), select('#', core.protocol(sp, 'nope'))", "0 | 0"},
      {"return select('#', core.protocol(sp, '1'))", "0"},
      {"local name, req, resp = core.protocol(sp, 1)\n"
       "return name, req == st'foobar.request', resp == st'foobar.response'",
       "foobar | true | true"},
      {"local tag, req, resp = core.protocol(sp, 'foobar') return math.type(tag), tag", "integer | 1"},
      {"return core.protocol(sp, 1.0) == 'foobar'", "true"},
      {"local tag, req, resp = core.protocol(sp, 'ping')\n"
       "return tag, req, type(resp), resp and 'truthy', '[' .. core.encode(resp, nil) .. ']',\n"
       "       select('#', core.decode(resp, ''))",
       "2 | nil | userdata | truthy | [] | 0"},
      {"local _, _, resp = core.protocol(sp, 'ping') return core.default(resp)",
       "error: t:1: bad argument #1 to 'default' (Need a sproto_type object)"},
      {"local tag, req, resp = core.protocol(sp, 'note') return tag, req == st'Person', resp",
       "3 | true | nil"},
      {"return core.protocol(sp, 'bare')", "4 | nil | nil"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

TEST_F(CoreFunctionsTest, GlobalSlotsAreSharedByEveryState) {
  // Valid slots are 0 to 15, and leaving out the index means slot 0. Loading from a slot that
  // holds nothing raises an error instead of returning nil.
  const Case cases[] = {
      {"return core.saveproto(sp, 16)", "error: t:1: Invalid global slot index 16"},
      {"return core.saveproto(sp, -1)", "error: t:1: Invalid global slot index -1"},
      {"return core.loadproto(16)", "error: t:1: Invalid global slot index 16"},
      {"return core.loadproto(9)", "error: t:1: nil sproto at index 9"},
      {"core.saveproto(sp, 3) return core.loadproto(3) == sp", "true"},
      {"core.saveproto(sp) return core.loadproto() == sp, core.loadproto(0) == sp", "true | true"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
  // A second Lua state, open at the same time, finds the schema that the first one saved in slot 3
  // and can encode with it.
  LuaHarness other;
  EXPECT_EQ(other.Eval("local p = core.loadproto(3)\n"
                       "return hex(core.encode(core.querytype(p, 'Person'), {age=1}))"),
            "020001000400");
  // Saving nil empties the slot, which also keeps this schema from staying in slot 3 for later
  // tests in the process.
  EXPECT_EQ(lua.Eval("core.saveproto(nil, 3) return core.loadproto(3)"), "error: t:1: nil sproto at index 3");
}

TEST_F(CoreFunctionsTest, DefaultTables) {
  // A struct field is not expanded but described by __type, and an array by __array with its
  // element's default or type name. Person contains an array of Person, so expanding it would
  // never end. Integers with decimal places default to a float, shown as 0f, and plain integers to
  // 0.
  const Case cases[] = {
      {"return core.default(nil)", "error: t:1: bad argument #1 to 'default' (Need a sproto_type object)"},
      {"return show(core.default(st'Defaults'))",
       "{b=false,bs={__array=false},d=0f,f=0f,fs={__array=0f},i=0,is={__array=0},p={__type=\"Person\"},"
       "ps={__array=\"Person\"},s=\"\",x=\"\"}"},
      {"return show(core.default(st'Empty'))", "{}"},
  };
  RunCases(lua, std::begin(cases), std::end(cases));
}

// An encode started from a metamethod of the table being encoded has its own buffer.
TEST_F(CoreFunctionsTest, EncodeIsReentrant) {
  // Looking up `name` starts a second encode while the first is still writing. Its message takes 8
  // + 5000 = 5008 bytes, which would overwrite the outer one if both used the same buffer. The
  // outer message has to hold only its own field: a count of 1, a 0 for data that follows, the
  // length 5 and "outer".
  EXPECT_EQ(lua.Eval("local inner\n"
                     "local t = setmetatable({}, {__index = function(_, k)\n"
                     "  if k == 'name' then inner = core.encode(st'Person', {name = string.rep('y', 5000)}) "
                     "return 'outer' end\n"
                     "end})\n"
                     "local out = core.encode(st'Person', t)\n"
                     "return hex(out), #inner, core.decode(st'Person', inner).name == string.rep('y', 5000)"),
            HexDigits("01 00 | 00 00 | 05 00 00 00 6f 75 74 65 72") + " | 5008 | true");
}

}  // namespace
}  // namespace sproto::test
