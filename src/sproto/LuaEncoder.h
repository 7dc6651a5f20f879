#pragma once
// sproto::Encode: a Lua table to a sproto message.
// A struct is: word n, n word slots, then the data part. A slot n == 0 takes the next blob
// (dword length + bytes) of the data part, an even n holds the integer n/2-1 (0..32766),
// an odd n skips (n+1)/2 tags. Fields go in ascending tag order; absent fields have no slot.
//   Person{name="Alice", age=13, marital=false} ->
//   03 00 | 00 00 | 1c 00 | 02 00 | 05 00 00 00 41 6c 69 63 65

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

#include "sproto/Schema.h"

namespace sproto {

inline constexpr size_t kMaxMessageSize = 16 * 1024 * 1024;

// The output of one encode: a full userdata at stack index `slot`, replaced by a larger one
// as it fills, up to kMaxMessageSize.
struct EncodeBuffer {
  lua_State* L;
  int slot;
  uint8_t* data;
  size_t size;
  size_t capacity;
};

// Encodes the value at stack index `value` as a `type` message, appending to `out`. Throws
// LuaError for type checks, depth and size.
void Encode(lua_State* L, const Type& type, int value, EncodeBuffer* out);

}  // namespace sproto
