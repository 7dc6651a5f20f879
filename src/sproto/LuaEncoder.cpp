// Encoding Lua values to sproto messages. Errors are thrown as LuaError; the frames hold only
// trivially destructible locals, as errors of scripts' metamethods still unwind them with
// longjmp.

#include "sproto/LuaEncoder.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "luabind/Guard.h"
#include "sproto/LuaError.h"

namespace sproto {

namespace {

constexpr int kMaxDepth = 64;

void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutDword(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutQword(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Fits32(int64_t v) {
  return v >> 31 == 0 || v >> 31 == -1;
}

class Writer {
 public:
  explicit Writer(EncodeBuffer* b) : b_(b) {}

  lua_State* L() const { return b_->L; }
  size_t Size() const { return b_->size; }
  uint8_t* At(size_t offset) const { return b_->data + offset; }

  // Makes room for n more bytes and returns the offset where they start.
  size_t Grow(size_t n) {
    if (n > b_->capacity - b_->size) Expand(n);
    size_t at = b_->size;
    b_->size += n;
    return at;
  }
  void Shrink(size_t n) { b_->size -= n; }
  void Truncate(size_t size) { b_->size = size; }

  void Bytes(const void* p, size_t n) { std::memcpy(At(Grow(n)), p, n); }
  void Dword(uint32_t v) { PutDword(At(Grow(4)), v); }
  void Qword(uint64_t v) { PutQword(At(Grow(8)), v); }

 private:
  void Expand(size_t n) {
    if (n > kMaxMessageSize - b_->size)
      throw LuaError("object is too large (>" + std::to_string(static_cast<int>(kMaxMessageSize)) + ")");
    size_t next = b_->capacity + b_->capacity / 2;
    if (next < b_->size + n) next = b_->size + n;
    if (next > kMaxMessageSize) next = kMaxMessageSize;
    auto* fresh = static_cast<uint8_t*>(lua_newuserdatauv(b_->L, next, 0));
    std::memcpy(fresh, b_->data, b_->size);
    lua_replace(b_->L, b_->slot);
    b_->data = fresh;
    b_->capacity = next;
  }

  EncodeBuffer* b_;
};

[[noreturn]] void NotA(lua_State* L, const Type& t, const Field& f, int index, const char* what) {
  throw LuaError(t.name + "." + f.name + "[" + std::to_string(index) + "] is not " + what + " (Is a " +
                 luaL_typename(L, -1) + ")");
}

// x * 10^p rounded half away from zero; values outside int64 become INT64_MIN, as the
// hardware conversion gives.
int64_t ToDecimal(double x, int64_t multiplier) {
  double r = std::round(x * static_cast<double>(multiplier));
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(r);
}

// The integer (or decimal) at the top of the stack.
int64_t IntegerValue(lua_State* L, const Type& t, const Field& f, int index) {
  if (f.decimal) return ToDecimal(lua_tonumber(L, -1), f.decimal);
  int isInteger = 0;
  lua_Integer v = lua_tointegerx(L, -1, &isInteger);
  if (!isInteger) NotA(L, t, f, index, "an integer");
  return v;
}

void EncodeStruct(Writer& w, const Type& t, int object, int depth, bool pair);

// Encodes the struct at the top of the stack as a length-prefixed blob.
void EncodeStructBlob(Writer& w, const Type& t, int depth) {
  size_t length = w.Grow(4);
  EncodeStruct(w, t, lua_gettop(w.L()), depth, false);
  PutDword(w.At(length), static_cast<uint32_t>(w.Size() - length - 4));
}

// Encodes the non-array value at the top of the stack; returns its slot (0 when it went to
// the data part).
uint16_t EncodeScalar(Writer& w, const Type& t, const Field& f, int depth) {
  lua_State* L = w.L();
  switch (f.kind) {
    case FieldKind::Integer: {
      int64_t v = IntegerValue(L, t, f, 0);
      if (Fits32(v)) {
        if (static_cast<uint32_t>(v) < 0x7fff) return static_cast<uint16_t>((v + 1) * 2);
        w.Dword(4);
        w.Dword(static_cast<uint32_t>(v));
      } else {
        w.Dword(8);
        w.Qword(static_cast<uint64_t>(v));
      }
      return 0;
    }
    case FieldKind::Boolean:
      if (!lua_isboolean(L, -1)) NotA(L, t, f, 0, "a boolean");
      return lua_toboolean(L, -1) ? 4 : 2;
    case FieldKind::Double: {
      double d = lua_tonumber(L, -1);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      w.Dword(8);
      w.Qword(bits);
      return 0;
    }
    case FieldKind::String: {
      if (lua_type(L, -1) != LUA_TSTRING) NotA(L, t, f, 0, "a string");
      size_t n;
      const char* s = lua_tolstring(L, -1, &n);
      w.Dword(static_cast<uint32_t>(n));
      w.Bytes(s, n);
      return 0;
    }
    case FieldKind::Struct:
      EncodeStructBlob(w, *f.type, depth + 1);
      return 0;
  }
  return 0;
}

// Integer and decimal arrays: a width byte (4, or 8 once any element needs it) and the
// elements. Each element is written at 8 bytes first and narrowed at the end.
void EncodeIntegerSequence(Writer& w, const Type& t, const Field& f, int array) {
  lua_State* L = w.L();
  size_t start = w.Grow(1);
  bool wide = false;
  int n = 0;
  for (;; ++n) {
    if (lua_geti(L, array, n + 1) == LUA_TNIL) {
      lua_pop(L, 1);
      break;
    }
    int64_t v = IntegerValue(L, t, f, n + 1);
    wide |= !Fits32(v);
    w.Qword(static_cast<uint64_t>(v));
    lua_pop(L, 1);
  }
  if (n == 0) {
    w.Truncate(start);
    return;
  }
  *w.At(start) = wide ? 8 : 4;
  if (wide) return;
  uint8_t* elements = w.At(start + 1);
  for (int i = 0; i < n; ++i) std::memmove(elements + 4 * i, elements + 8 * i, 4);
  w.Shrink(4 * static_cast<size_t>(n));
}

void EncodeSequence(Writer& w, const Type& t, const Field& f, int array, int depth) {
  lua_State* L = w.L();
  if (f.kind == FieldKind::Integer) return EncodeIntegerSequence(w, t, f, array);
  for (int i = 1;; ++i) {
    if (lua_geti(L, array, i) == LUA_TNIL) {
      lua_pop(L, 1);
      break;
    }
    switch (f.kind) {
      case FieldKind::Double: {
        if (i == 1) *w.At(w.Grow(1)) = 8;
        double d = lua_tonumber(L, -1);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        w.Qword(bits);
        break;
      }
      case FieldKind::Boolean:
        if (!lua_isboolean(L, -1)) NotA(L, t, f, i, "a boolean");
        *w.At(w.Grow(1)) = lua_toboolean(L, -1) ? 1 : 0;
        break;
      case FieldKind::String: {
        if (lua_type(L, -1) != LUA_TSTRING) NotA(L, t, f, i, "a string");
        size_t n;
        const char* s = lua_tolstring(L, -1, &n);
        w.Dword(static_cast<uint32_t>(n));
        w.Bytes(s, n);
        break;
      }
      case FieldKind::Struct:
        EncodeStructBlob(w, *f.type, depth + 1);
        break;
      case FieldKind::Integer:  // EncodeIntegerSequence
        break;
    }
    lua_pop(L, 1);
  }
}

// Keyed arrays and maps: every pair of the table (or of its __pairs iteration). A keyed
// array encodes the values; a map encodes each pair as an entry struct {key, value}.
void EncodeEntry(Writer& w, const Field& f, int depth) {
  lua_State* L = w.L();
  if (!f.map) return EncodeStructBlob(w, *f.type, depth + 1);
  size_t length = w.Grow(4);
  EncodeStruct(w, *f.type, lua_gettop(L) - 1, depth + 1, true);
  PutDword(w.At(length), static_cast<uint32_t>(w.Size() - length - 4));
}

void EncodePairs(Writer& w, const Field& f, int table, int depth) {
  lua_State* L = w.L();
  if (luaL_getmetafield(L, table, "__pairs") == LUA_TNIL) {
    lua_pushnil(L);
    while (lua_next(L, table)) {
      EncodeEntry(w, f, depth);
      lua_pop(L, 1);
    }
    return;
  }
  lua_pushvalue(L, table);
  lua_call(L, 1, 3);
  int iterator = lua_gettop(L) - 2;
  for (;;) {
    lua_pushvalue(L, iterator);
    lua_pushvalue(L, iterator + 1);
    lua_pushvalue(L, iterator + 2);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2)) {
      lua_pop(L, 2);
      break;
    }
    lua_pushvalue(L, -2);
    lua_replace(L, iterator + 2);
    EncodeEntry(w, f, depth);
    lua_pop(L, 2);
  }
  lua_pop(L, 3);
}

// Encodes the array at the top of the stack as a length-prefixed blob.
void EncodeArray(Writer& w, const Type& t, const Field& f, int depth) {
  lua_State* L = w.L();
  int array = lua_gettop(L);
  if (!lua_istable(L, array)) {
    if (luaL_getmetafield(L, array, "__pairs") == LUA_TNIL)
      throw LuaError(t.name + "." + f.name + "(1) should be a table or an userdata with metamethods (Is a " +
                     luaL_typename(L, array) + ")");
    lua_pop(L, 1);
  }
  size_t length = w.Grow(4);
  if (f.key >= 0 || f.map)
    EncodePairs(w, f, array, depth);
  else
    EncodeSequence(w, t, f, array, depth);
  PutDword(w.At(length), static_cast<uint32_t>(w.Size() - length - 4));
}

// Encodes a struct whose fields are read from the value at `object`; in `pair` mode the
// key and value of a map entry sit at `object` and `object`+1 and fill the type's first
// two fields.
void EncodeStruct(Writer& w, const Type& t, int object, int depth, bool pair) {
  lua_State* L = w.L();
  if (t.fields.empty()) {
    PutWord(w.At(w.Grow(2)), 0);
    return;
  }
  if (depth >= kMaxDepth) throw LuaError("The table is too deep");
  CheckStack(L, 8);
  const luabind::StackMark mark(L);
  size_t headerSize = 2 + 2 * static_cast<size_t>(t.maxSlots);
  size_t header = w.Grow(headerSize);
  size_t data = w.Size();
  int slots = 0;
  int lastTag = -1;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const Field& f = t.fields[i];
    if (!pair)
      lua_getfield(L, object, f.name.c_str());
    else if (i < 2)
      lua_pushvalue(L, object + static_cast<int>(i));
    else
      lua_pushnil(L);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    uint16_t slot = 0;
    if (f.array)
      EncodeArray(w, t, f, depth);
    else
      slot = EncodeScalar(w, t, f, depth);
    lua_pop(L, 1);
    // Tags are at most 32766, so a skip slot 2*gap-1 always fits its word.
    int gap = f.tag - lastTag - 1;
    if (gap > 0) PutWord(w.At(header + 2 + 2 * slots++), static_cast<uint32_t>(2 * gap - 1));
    PutWord(w.At(header + 2 + 2 * slots++), slot);
    lastTag = f.tag;
  }
  PutWord(w.At(header), static_cast<uint32_t>(slots));
  size_t used = 2 + 2 * static_cast<size_t>(slots);
  if (used < headerSize) {
    std::memmove(w.At(header + used), w.At(data), w.Size() - data);
    w.Shrink(headerSize - used);
  }
  assert(mark.Holds(L));
}

}  // namespace

void Encode(lua_State* L, const Type& type, int value, EncodeBuffer* out) {
  Writer w(out);
  EncodeStruct(w, type, lua_absindex(L, value), 0, false);
}

}  // namespace sproto
