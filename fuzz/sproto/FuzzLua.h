#pragma once
// The Lua state the sproto fuzz targets share: "sproto.core" preloaded and a Lua chunk of
// helpers loaded; a failed check in Lua aborts the run so the fuzzer records the input.

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

namespace sproto::fuzz {

// Made on first use with `chunk` run in it.
lua_State* State(const char* chunk);

// Calls global function `name` with the input as a string and `extra` more arguments already
// pushed; aborts on a Lua error.
void Call(lua_State* L, const char* name, const uint8_t* data, size_t size, int extra = 0);

}  // namespace sproto::fuzz
