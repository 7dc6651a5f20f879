// Decoding sproto messages to Lua tables. Every length is checked against the bytes left in
// its enclosing blob. Errors are thrown as LuaError; the frames hold only trivially
// destructible locals, as a Lua memory error still unwinds them with longjmp.

#include "sproto/LuaDecoder.h"

#include <cassert>
#include <cstring>
#include <string>

#include "luabind/Guard.h"
#include "sproto/LuaError.h"

namespace sproto {

namespace {

constexpr int kMaxDepth = 64;

uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Qword(const uint8_t* p) {
  return Dword(p) | static_cast<uint64_t>(Dword(p + 4)) << 32;
}

// A 4- or 8-byte little-endian integer, the short form sign-extended.
int64_t Integer(const uint8_t* p, size_t width) {
  return width == 4 ? static_cast<int32_t>(Dword(p)) : static_cast<int64_t>(Qword(p));
}

double BitsToDouble(int64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The depth is checked where a value is about to be stored, so a too-deep struct that
// carries no known field still decodes.
void CheckDepth(int depth) {
  if (depth >= kMaxDepth) throw LuaError("The table is too deep");
}

void PushInteger(lua_State* L, const Field& f, int64_t v) {
  if (f.decimal)
    lua_pushnumber(L, static_cast<lua_Number>(v) / static_cast<lua_Number>(f.decimal));
  else
    lua_pushinteger(L, v);
}

struct KeyCapture {
  int tag;
  int slot;  // stack index that receives the value of the field with `tag`
};

bool DecodeStruct(lua_State* L, const Type& t, const uint8_t* p, size_t n, int result, int depth,
                  const KeyCapture* key, size_t* consumed);

// Decodes a struct blob into a new table left on the stack; it must use the blob exactly.
bool DecodeStructBlob(lua_State* L, const Type& t, const uint8_t* p, size_t n, int depth,
                      const KeyCapture* key) {
  lua_newtable(L);
  size_t used = 0;
  return DecodeStruct(L, t, p, n, lua_gettop(L), depth, key, &used) && used == n;
}

// The table of an array field, made and stored in the result on its first element.
class ArrayTable {
 public:
  ArrayTable(lua_State* L, const Field& f, int result, int depth)
      : L_(L), f_(f), result_(result), depth_(depth) {}

  // Readies the table for the next element and returns its stack index.
  int Next() {
    CheckDepth(depth_);
    if (!index_) {
      CheckStack(L_, 6);
      lua_newtable(L_);
      lua_pushvalue(L_, -1);
      lua_setfield(L_, result_, f_.name.c_str());
      index_ = lua_gettop(L_);
    }
    return index_;
  }
  void Close() {
    if (index_) lua_settop(L_, index_ - 1);
  }

 private:
  lua_State* L_;
  const Field& f_;
  int result_;
  int depth_;
  int index_ = 0;
};

bool DecodeNumbers(lua_State* L, const Field& f, const uint8_t* p, size_t n, ArrayTable& array) {
  if (n == 1) {
    array.Next();
    return true;
  }
  size_t width = p[0];
  if ((width != 4 && width != 8) || (n - 1) % width != 0) return false;
  for (size_t i = 0; i < (n - 1) / width; ++i) {
    int table = array.Next();
    int64_t v = Integer(p + 1 + i * width, width);
    if (f.kind == FieldKind::Double)
      lua_pushnumber(L, BitsToDouble(v));
    else
      PushInteger(L, f, v);
    lua_seti(L, table, static_cast<lua_Integer>(i + 1));
  }
  return true;
}

// Stores a keyed element (on the stack above its captured key) under that key.
void StoreKeyed(lua_State* L, const Field& f, int table) {
  if (lua_isnil(L, -2))
    throw LuaError("Can't find main index (tag=" + std::to_string(f.key) + ") in [" + f.name + "]");
  const luabind::StackMark mark(L);
  lua_settable(L, table);
  assert(mark.Holds(L, -2));
}

// Stores a map entry decoded into `scratch`. The scratch table is shared by the entries of
// the map and not cleared between them, as in sproto's own decoder.
void StoreMapEntry(lua_State* L, const Field& f, int table, int scratch) {
  const luabind::StackMark mark(L);
  if (lua_getfield(L, scratch, f.type->fields[0].name.c_str()) == LUA_TNIL)
    throw LuaError("Can't find key field in [" + f.name + "]");
  if (lua_getfield(L, scratch, f.type->fields[1].name.c_str()) == LUA_TNIL)
    throw LuaError("Can't find value field in [" + f.name + "]");
  lua_settable(L, table);
  assert(mark.Holds(L));
}

bool DecodeObjects(lua_State* L, const Field& f, const uint8_t* p, size_t n, int depth, ArrayTable& array) {
  int scratch = 0;
  for (lua_Integer index = 1; n > 0; ++index) {
    if (n < 4) return false;
    uint64_t length = Dword(p);
    if (length > n - 4) return false;
    const uint8_t* element = p + 4;
    p += 4 + length;
    n -= 4 + length;
    int table = array.Next();
    if (f.kind == FieldKind::String) {
      lua_pushlstring(L, reinterpret_cast<const char*>(element), length);
      lua_seti(L, table, index);
    } else if (f.map) {
      if (!scratch) {
        lua_newtable(L);
        scratch = lua_gettop(L);
      }
      size_t used = 0;
      if (!DecodeStruct(L, *f.type, element, length, scratch, depth + 1, nullptr, &used) || used != length)
        return false;
      StoreMapEntry(L, f, table, scratch);
    } else if (f.key >= 0) {
      lua_pushnil(L);
      KeyCapture key{f.key, lua_gettop(L)};
      if (!DecodeStructBlob(L, *f.type, element, length, depth + 1, &key)) return false;
      StoreKeyed(L, f, table);
    } else {
      if (!DecodeStructBlob(L, *f.type, element, length, depth + 1, nullptr)) return false;
      lua_seti(L, table, index);
    }
  }
  return true;
}

bool DecodeArray(lua_State* L, const Field& f, const uint8_t* p, size_t n, int result, int depth) {
  ArrayTable array(L, f, result, depth);
  bool ok = true;
  if (n == 0) {
    array.Next();
  } else {
    switch (f.kind) {
      case FieldKind::Integer:
      case FieldKind::Double:
        ok = DecodeNumbers(L, f, p, n, array);
        break;
      case FieldKind::Boolean:
        for (size_t i = 0; i < n; ++i) {
          int table = array.Next();
          lua_pushboolean(L, p[i] != 0);
          lua_seti(L, table, static_cast<lua_Integer>(i + 1));
        }
        break;
      case FieldKind::String:
      case FieldKind::Struct:
        ok = DecodeObjects(L, f, p, n, depth, array);
        break;
    }
  }
  if (ok) array.Close();
  return ok;
}

// Pushes a non-array value from its blob; false when the blob does not fit the field.
bool PushBlobValue(lua_State* L, const Field& f, const uint8_t* p, size_t n, int depth) {
  switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::Double:
      if (n != 4 && n != 8) return false;
      CheckDepth(depth);
      if (f.kind == FieldKind::Double)
        lua_pushnumber(L, BitsToDouble(Integer(p, n)));
      else
        PushInteger(L, f, Integer(p, n));
      return true;
    case FieldKind::String:
      CheckDepth(depth);
      lua_pushlstring(L, reinterpret_cast<const char*>(p), n);
      return true;
    case FieldKind::Struct:
      CheckDepth(depth);
      return DecodeStructBlob(L, *f.type, p, n, depth + 1, nullptr);
    case FieldKind::Boolean:
      return false;
  }
  return false;
}

bool DecodeStruct(lua_State* L, const Type& t, const uint8_t* p, size_t n, int result, int depth,
                  const KeyCapture* key, size_t* consumed) {
  if (n < 2) return false;
  size_t count = Word(p);
  if (n - 2 < 2 * count) return false;
  CheckStack(L, 6);
  const luabind::StackMark mark(L);
  const uint8_t* slots = p + 2;
  const uint8_t* data = slots + 2 * count;
  size_t left = n - 2 - 2 * count;
  int64_t tag = -1;
  for (size_t i = 0; i < count; ++i) {
    int v = Word(slots + 2 * i);
    ++tag;
    if (v & 1) {
      tag += v / 2;
      continue;
    }
    const uint8_t* blob = nullptr;
    size_t length = 0;
    if (v == 0) {
      if (left < 4) return false;
      length = Dword(data);
      if (length > left - 4) return false;
      blob = data + 4;
      data += 4 + length;
      left -= 4 + length;
    }
    const Field* f = t.FindField(tag);
    if (!f) continue;
    if (!blob) {
      if (f->array || (f->kind != FieldKind::Integer && f->kind != FieldKind::Boolean)) return false;
      CheckDepth(depth);
      if (f->kind == FieldKind::Integer)
        PushInteger(L, *f, v / 2 - 1);
      else
        lua_pushboolean(L, v != 2);
    } else if (f->array) {
      if (!DecodeArray(L, *f, blob, length, result, depth)) return false;
      continue;
    } else if (!PushBlobValue(L, *f, blob, length, depth)) {
      return false;
    }
    if (key && f->tag == key->tag) {
      lua_pushvalue(L, -1);
      lua_replace(L, key->slot);
    }
    lua_setfield(L, result, f->name.c_str());
  }
  *consumed = n - left;
  assert(mark.Holds(L));
  return true;
}

}  // namespace

int64_t Decode(lua_State* L, const Type& type, const uint8_t* data, size_t size, int result) {
  size_t consumed = 0;
  if (!DecodeStruct(L, type, data, size, lua_absindex(L, result), 0, nullptr, &consumed)) return -1;
  return static_cast<int64_t>(consumed);
}

}  // namespace sproto
