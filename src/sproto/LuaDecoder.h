#pragma once
// sproto::Decode: a sproto message to a Lua table (the wire form is described in
// LuaEncoder.h). Arrays are blobs: integers and doubles as a width byte (4 or 8) and the
// elements, booleans one byte each, strings and structs as length-prefixed elements.

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

#include "sproto/Schema.h"

namespace sproto {

// Decodes a `type` message from [data, data+size) into the table at stack index `result`
// and returns the bytes it took (trailing bytes are left alone), or -1 when the bytes are
// malformed. Throws LuaError for depth and missing keys.
int64_t Decode(lua_State* L, const Type& type, const uint8_t* data, size_t size, int result);

}  // namespace sproto
