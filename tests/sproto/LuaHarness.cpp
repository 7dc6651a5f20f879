// The Lua test harness for the sproto core.

#include "LuaHarness.h"

#include <cctype>
#include <stdexcept>

#include <lua.hpp>

#include "sproto/CoreModule.h"
#include "sproto/SchemaCompiler.h"

namespace sproto::test {

namespace {

// Called from Lua with the schema text at index 1; the text is taken with its length, so zero
// bytes in it reach the compiler. It leaves one string on the stack either way: the binary as the
// result, or the exception's message as the error value.
int Compile(lua_State* L) {
  size_t n;
  const char* text = luaL_checklstring(L, 1, &n);
  bool failed = false;
  try {
    std::string binary = CompileSchema(std::string_view(text, n));
    lua_pushlstring(L, binary.data(), binary.size());
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    failed = true;
  }
  // Raised outside the try block: a Lua error must not unwind through it.
  if (failed) return lua_error(L);
  return 1;
}

// The helpers are globals so that chunks run later by Eval can see them. In same, 1 and 1.0 differ
// but NaN equals NaN, and the second loop catches keys present only in b. In show, a float ends in
// "f", so 1.0 prints as 1f and 1 as 1.
const char* kPrelude = R"lua(
core = require "sproto.core"

function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

function unhex(h)
  return (h:gsub("[^%x]", ""):gsub("..", function(x) return string.char(tonumber(x, 16)) end))
end

function schema(text)
  return assert(core.newproto(compile(text)))
end

function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) == "number" then return math.type(a) == math.type(b) and (a == b or (a ~= a and b ~= b)) end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end

function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  if math.type(v) == "float" then return string.format("%.17g", v) .. "f" end
  if type(v) ~= "table" then return tostring(v) end
  local parts, keys = {}, {}
  for i = 1, #v do parts[i] = show(v[i]) end
  for k in pairs(v) do
    if math.type(k) ~= "integer" or k < 1 or k > #v then keys[#keys + 1] = k end
  end
  table.sort(keys, function(x, y)
    if type(x) == type(y) then return x < y end
    return type(x) < type(y)
  end)
  for _, k in ipairs(keys) do parts[#parts + 1] = (type(k) == "string" and k or "[" .. show(k) .. "]") .. "=" .. show(v[k]) end
  return "{" .. table.concat(parts, ",") .. "}"
end
)lua";

}  // namespace

LuaHarness::LuaHarness() : L_(luaL_newstate()) {
  luaL_openlibs(L_);
  // The opener must be in the preload table before the prelude runs, because its first line
  // requires "sproto.core".
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L_, luaopen_sproto_core);
  lua_setfield(L_, -2, "sproto.core");
  lua_pop(L_, 1);
  lua_register(L_, "compile", Compile);
  if (luaL_dostring(L_, kPrelude) != LUA_OK) throw std::runtime_error(lua_tostring(L_, -1));
}

LuaHarness::~LuaHarness() {
  lua_close(L_);
}

std::string LuaHarness::Eval(const std::string& code) {
  int base = lua_gettop(L_);
  // Whether loading or running fails, one error value is left on top of the stack, so both share
  // the branch below.
  if (luaL_loadbuffer(L_, code.data(), code.size(), "=t") != LUA_OK ||
      lua_pcall(L_, 0, LUA_MULTRET, 0) != LUA_OK) {
    // lua_tostring gives null for an error value that is neither string nor number, such as a
    // table.
    std::string error = std::string("error: ") + (lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?");
    lua_settop(L_, base);
    return error;
  }
  std::string out;
  for (int i = base + 1; i <= lua_gettop(L_); ++i) {
    if (i > base + 1) out += " | ";
    out += luaL_tolstring(L_, i, nullptr);
    // luaL_tolstring pushed a string; it must go before the loop reads lua_gettop again, or it
    // would count as a further result.
    lua_pop(L_, 1);
  }
  lua_settop(L_, base);
  return out;
}

std::string HexDigits(const std::string& text) {
  std::string out;
  // The casts matter where char is signed: the cctype functions are undefined for negative values
  // other than EOF.
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace sproto::test
