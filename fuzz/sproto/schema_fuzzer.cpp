// libFuzzer target: the schema loader on arbitrary bytes. A binary either loads or gives
// nothing; a loaded schema's types then list their defaults, encode values built from them
// (whatever encodes must decode) and decode the input itself, and its protocols are looked
// up by tag and by name.

#include "FuzzLua.h"
#include "sproto/Schema.h"

namespace {

// Loads each input as a schema twice, in C++ with Schema::Load and in Lua with core.newproto, and
// stops the run if only one of them accepts it. The C++ schema supplies the type names and
// protocol tags that run goes through, while the Lua one does the encoding and decoding and is
// deleted at the end of run. A failed encode is passed over, but bytes that did encode may fail to
// decode only with an expected error.
const char* kChunk = R"lua(
core = require "sproto.core"
local decodeErrors = { ["decode error"] = true, ["The table is too deep"] = true }
local function expected(err)
  return decodeErrors[err] or err:find("^Can't find ") ~= nil or err == "table index is NaN"
end
-- A value for a type's default table: one of everything, arrays of two.
local function value(d, depth)
  local v = {}
  for k, x in pairs(d) do
    if type(x) == "table" and x.__array ~= nil then
      local e = x.__array
      if type(e) == "string" then e = depth < 3 and {} or nil end
      v[k] = {e, e}
    elseif type(x) == "table" then
      v[k] = {}
    elseif type(x) == "number" then
      v[k] = math.type(x) == "integer" and 70000 or 1.5
    elseif type(x) == "boolean" then
      v[k] = true
    else
      v[k] = "s"
    end
  end
  return v
end
function run(bin, names, tags)
  local sp = core.newproto(bin)
  if not sp then error("the loader and newproto disagree") end
  core.dumpproto(sp)
  for _, name in ipairs(names) do
    local st = assert(core.querytype(sp, name))
    local d = core.default(st)
    local ok, bytes = pcall(core.encode, st, value(d, 0))
    if ok then
      local ok2, err = pcall(core.decode, st, bytes)
      if not ok2 and not expected(err) then error("encoded message fails: " .. err) end
    end
    local ok3, err = pcall(core.decode, st, bin)
    if not ok3 and not expected(err) then error("unexpected decode error: " .. err) end
  end
  for _, tag in ipairs(tags) do
    local name = core.protocol(sp, tag)
    if name then core.protocol(sp, name) end
  end
  core.deleteproto(sp)
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = sproto::fuzz::State(kChunk);
  auto schema = sproto::Schema::Load(data, size);
  if (!schema) {
    // newproto must give nil for a refused binary too. lua_call is unprotected, so a Lua error
    // raised here ends the process as well.
    lua_getglobal(L, "core");
    lua_getfield(L, -1, "newproto");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_call(L, 1, 1);
    if (!lua_isnil(L, -1)) __builtin_trap();
    // Drops the result and the core table. The state is kept for later inputs, so values left here
    // would pile up on its stack.
    lua_pop(L, 2);
    return 0;
  }
  lua_createtable(L, static_cast<int>(schema->Types().size()), 0);
  for (size_t i = 0; i < schema->Types().size(); ++i) {
    lua_pushstring(L, schema->Types()[i].name.c_str());
    // Lua arrays start at 1, and ipairs in run would miss an entry at 0.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_createtable(L, static_cast<int>(schema->Protocols().size()), 0);
  for (size_t i = 0; i < schema->Protocols().size(); ++i) {
    lua_pushinteger(L, schema->Protocols()[i].tag);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  // names and tags lie on top of the stack in that order; Call moves the function and the input
  // below them, which gives run(bin, names, tags).
  sproto::fuzz::Call(L, "run", data, size, 2);
  return 0;
}
