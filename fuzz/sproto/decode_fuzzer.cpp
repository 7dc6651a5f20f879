// libFuzzer target: core.decode and core.unpack on arbitrary bytes, over a schema with every
// field kind. Decoding may only fail with the core's own errors, whatever decodes must
// encode again (depth allowing), and unpack(pack(x)) must give x padded to whole words.

#include "FuzzLua.h"

namespace {

// Runs each input through a Lua chunk that treats it both as an encoded message and as a packed
// stream. The chunk builds its schema binary by hand: S writes a slot count, 16-bit slots and
// length-prefixed parts, and A joins length-prefixed parts. check decodes, encodes the result and
// decodes that again; run applies it to the raw bytes and to what unpack makes of them. Errors are
// compared by their full text, so rewording one in the core means changing it in the chunk too.
const char* kChunk = R"lua(
core = require "sproto.core"
local bin = ...
local S = function(slots, ...)
  local out = string.pack("<I2", #slots)
  for _, s in ipairs(slots) do out = out .. string.pack("<I2", s) end
  for _, b in ipairs({...}) do out = out .. string.pack("<s4", b) end
  return out
end
local A = function(...)
  local out = ""
  for _, e in ipairs({...}) do out = out .. string.pack("<s4", e) end
  return out
end
-- All (0): i integer, d integer(2), b boolean, s string, f double, p Sub, is *integer,
-- bs *boolean, ss *string, fs *double, ps *Sub, keyed *Sub(id), map *Pair(), self All;
-- Pair (1): k integer, v Sub; Sub (2): id integer, name string.
local function F(name, slots) return S(slots, name) end
local sp = assert(core.newproto(S({0}, A(
  S({0, 0}, "All", A(
    F("i", {0, 2, 1, 2}), F("d", {0, 2, 6, 4}), F("b", {0, 4, 1, 6}), F("s", {0, 6, 1, 8}),
    F("f", {0, 8, 1, 10}), F("p", {0, 1, 6, 12}), F("is", {0, 2, 1, 14, 4}), F("bs", {0, 4, 1, 16, 4}),
    F("ss", {0, 6, 1, 18, 4}), F("fs", {0, 8, 1, 20, 4}), F("ps", {0, 1, 6, 22, 4}),
    F("keyed", {0, 1, 6, 24, 4, 2}), F("map", {0, 1, 4, 26, 4, 2, 4}), F("self", {0, 1, 2, 30}))),
  S({0, 0}, "Pair", A(F("k", {0, 2, 1, 2}), F("v", {0, 1, 6, 4}))),
  S({0, 0}, "Sub", A(F("id", {0, 2, 1, 2}), F("name", {0, 6, 1, 4})))))))
local All = core.querytype(sp, "All")
local allowed = {
  ["decode error"] = true, ["The table is too deep"] = true,
  ["Can't find main index (tag=0) in [keyed]"] = true,
  ["Can't find key field in [map]"] = true, ["Can't find value field in [map]"] = true,
}
local function check(bytes)
  local ok, t = pcall(core.decode, All, bytes)
  if not ok then
    if not allowed[t] then error("unexpected decode error: " .. tostring(t)) end
    return
  end
  -- An empty struct decodes at any depth but cannot be encoded past the limit.
  local encoded, again = pcall(core.encode, All, t)
  if not encoded then
    if again ~= "The table is too deep" then error("decoded message fails to encode: " .. tostring(again)) end
    return
  end
  local ok2, err = pcall(core.decode, All, again)
  if not ok2 and not allowed[err] then error("re-encoded message fails: " .. tostring(err)) end
end
function run(bytes)
  check(bytes)
  local ok, unpacked = pcall(core.unpack, bytes)
  if ok then
    if #unpacked % 8 ~= 0 then error("unpacked length " .. #unpacked) end
    check(unpacked)
  elseif unpacked ~= "Invalid unpack stream" then
    error("unexpected unpack error: " .. tostring(unpacked))
  end
  local padded = bytes .. string.rep("\0", (8 - #bytes % 8) % 8)
  local packed = core.pack(bytes)
  if #packed > #bytes + 2 * ((#bytes + 2047) // 2048) + 2 then error("packed past the bound") end
  if core.unpack(packed) ~= padded then error("pack round trip differs") end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first input creates the state and runs the chunk. Later inputs get the same state, so the
  // schema and the All type are built once and stay in place.
  lua_State* L = sproto::fuzz::State(kChunk);
  // run gets the bytes alone, and an error raised in it makes Call abort. For the round trip it
  // pads 5 bytes with (8 - 5) % 8 = 3 zeros and adds none to 0 or 8 bytes; 8 bytes may pack to at
  // most 8 + 2 * 1 + 2 = 12.
  sproto::fuzz::Call(L, "run", data, size);
  return 0;
}
