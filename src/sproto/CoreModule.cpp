// The twelve functions of "sproto.core". Errors are raised the way scripts expect them:
// luaL_argerror for bad handles and arguments, luaL_error (with the caller's position) for
// everything else.
//
// The encoder, the decoder and the packer throw LuaError; Catching turns it into kRaise with
// the message pushed, and luabind's Raising (luabind/Guard.h) raises it once their frames
// have returned.

#include "sproto/CoreModule.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "luabind/Guard.h"
#include "sproto/LuaDecoder.h"
#include "sproto/LuaEncoder.h"
#include "sproto/LuaError.h"
#include "sproto/SchemaRegistry.h"
#include "sproto/ZeroPack.h"

namespace {

using luabind::Raising;
using luabind::StackMark;
using sproto::LuaError;
using sproto::Schema;
using sproto::Type;
using sproto::SchemaRegistry::FindSchema;
using sproto::SchemaRegistry::FindType;

constexpr size_t kInitialBuffer = 2050;
constexpr int kGlobalSlots = 16;

// Shared by every Lua state of the process, so a host can load a schema once.
std::atomic<void*> globalSchemas[kGlobalSlots];

// f(), or kRaise with the message of its LuaError placed as luaL_error places it.
template <class F>
int Catching(lua_State* L, F&& f) {
  std::string message;
  try {
    return f();
  } catch (const LuaError& e) {
    message = e.what();
  }
  return luabind::PushRaise(L, message);
}

const Schema* CheckSchema(lua_State* L, int arg, const char* message) {
  void* p = lua_touserdata(L, arg);
  const Schema* schema = p ? FindSchema(p) : nullptr;
  if (!schema) luaL_argerror(L, arg, message);
  return schema;
}

// A non-NULL handle must be a live type; NULL and non-userdata give null.
const Type* OptionalType(lua_State* L, int arg) {
  void* p = lua_touserdata(L, arg);
  if (!p) return nullptr;
  const Type* type = FindType(p);
  if (!type) luaL_argerror(L, arg, "Need a sproto_type object");
  return type;
}

// A string, or a userdata followed by its size. A full userdata's size is checked against
// its block, and a NULL pointer can only come with size 0.
const uint8_t* GetBuffer(lua_State* L, int index, size_t* size) {
  int type = lua_type(L, index);
  if (type == LUA_TSTRING) return reinterpret_cast<const uint8_t*>(lua_tolstring(L, index, size));
  if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA)
    luaL_argerror(L, index, "Need a string or userdata");
  void* p = lua_touserdata(L, index);
  lua_Integer n = luaL_checkinteger(L, index + 1);
  if (n < 0 || (type == LUA_TUSERDATA && static_cast<size_t>(n) > lua_rawlen(L, index)) || (!p && n > 0))
    luaL_argerror(L, index + 1, "size out of range");
  *size = static_cast<size_t>(n);
  return static_cast<const uint8_t*>(p);
}

[[noreturn]] void TooLarge() {
  throw LuaError("object is too large (>" + std::to_string(static_cast<int>(sproto::kMaxMessageSize)) + ")");
}

// The closure's scratch buffer (upvalue 1), grown to at least `need` bytes.
uint8_t* Scratch(lua_State* L, size_t need) {
  size_t capacity = 0;
  if (lua_type(L, lua_upvalueindex(1)) == LUA_TUSERDATA) {
    capacity = lua_rawlen(L, lua_upvalueindex(1));
    if (capacity >= need) return static_cast<uint8_t*>(lua_touserdata(L, lua_upvalueindex(1)));
  }
  const StackMark mark(L);
  size_t next = capacity + capacity / 2;
  if (next < need) next = need;
  if (next < kInitialBuffer) next = kInitialBuffer;
  if (next > sproto::kMaxMessageSize) next = sproto::kMaxMessageSize;
  void* buffer = lua_newuserdatauv(L, next, 0);
  lua_replace(L, lua_upvalueindex(1));
  assert(mark.Holds(L));
  return static_cast<uint8_t*>(buffer);
}

int NewProto(lua_State* L) {
  size_t size;
  const char* binary = luaL_checklstring(L, 1, &size);
  auto schema = Schema::Load(reinterpret_cast<const uint8_t*>(binary), size);
  if (!schema) return 0;
  const StackMark mark(L);
  lua_pushlightuserdata(L, const_cast<Schema*>(sproto::SchemaRegistry::Add(std::move(schema))));
  assert(mark.Holds(L, 1));
  return 1;
}

int DeleteProto(lua_State* L) {
  void* p = lua_touserdata(L, 1);
  if (!p || !sproto::SchemaRegistry::Remove(p)) luaL_argerror(L, 1, "Need a sproto object");
  return 0;
}

int DumpProto(lua_State* L) {
  CheckSchema(L, 1, "Need a sproto_type object")->Dump(stdout);
  return 0;
}

int QueryType(lua_State* L) {
  const Schema* schema = CheckSchema(L, 1, "Need a sproto object");
  const Type* type = schema->FindType(luaL_checkstring(L, 2));
  if (!type) return 0;
  lua_pushlightuserdata(L, const_cast<Type*>(type));
  return 1;
}

// Encode keeps its buffer in upvalue 1 and takes it out while it runs, so an encode started
// from a metamethod of the table being encoded gets a buffer of its own.
int Encode(lua_State* L) {
  const Type* type = OptionalType(L, 1);
  if (!type) {
    luaL_checktype(L, 2, LUA_TNIL);
    lua_pushliteral(L, "");
    return 1;
  }
  lua_settop(L, 2);
  if (lua_type(L, lua_upvalueindex(1)) == LUA_TUSERDATA)
    lua_pushvalue(L, lua_upvalueindex(1));
  else
    lua_newuserdatauv(L, kInitialBuffer, 0);
  lua_pushnil(L);
  lua_replace(L, lua_upvalueindex(1));
  return Catching(L, [&] {
    sproto::EncodeBuffer buffer{L, 3, static_cast<uint8_t*>(lua_touserdata(L, 3)), 0, lua_rawlen(L, 3)};
    sproto::Encode(L, *type, 2, &buffer);
    lua_pushlstring(L, reinterpret_cast<const char*>(buffer.data), buffer.size);
    lua_pushvalue(L, 3);
    lua_replace(L, lua_upvalueindex(1));
    return 1;
  });
}

int Decode(lua_State* L) {
  const Type* type = OptionalType(L, 1);
  if (!type) return 0;
  size_t size = 0;
  const uint8_t* data = GetBuffer(L, 2, &size);
  if (!lua_istable(L, -1)) lua_newtable(L);
  int result = lua_gettop(L);
  return Catching(L, [&] {
    int64_t consumed = sproto::Decode(L, *type, data, size, result);
    if (consumed < 0) throw LuaError("decode error");
    lua_settop(L, result);
    lua_pushinteger(L, consumed);
    return 2;
  });
}

int Pack(lua_State* L) {
  size_t size = 0;
  const uint8_t* data = GetBuffer(L, 1, &size);
  return Catching(L, [&] {
    size_t bound = sproto::PackBound(size);
    if (bound > sproto::kMaxMessageSize) TooLarge();
    uint8_t* out = Scratch(L, bound);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), sproto::Pack(data, size, out));
    return 1;
  });
}

int Unpack(lua_State* L) {
  size_t size = 0;
  const uint8_t* data = GetBuffer(L, 1, &size);
  return Catching(L, [&] {
    int64_t unpacked = sproto::UnpackedSize(data, size);
    if (unpacked < 0) throw LuaError("Invalid unpack stream");
    if (static_cast<uint64_t>(unpacked) > sproto::kMaxMessageSize) TooLarge();
    uint8_t* out = Scratch(L, static_cast<size_t>(unpacked));
    sproto::Unpack(data, size, out);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), static_cast<size_t>(unpacked));
    return 1;
  });
}

void PushTypeHandle(lua_State* L, const Type* type) {
  if (type)
    lua_pushlightuserdata(L, const_cast<Type*>(type));
  else
    lua_pushnil(L);
}

// A number argument is a tag and returns the name first; anything else is a name and
// returns the tag first. The types are then looked up by tag, as sproto's own core does.
int Protocol(lua_State* L) {
  const Schema* schema = CheckSchema(L, 1, "Need a sproto_type object");
  const StackMark mark(L);
  int tag;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    tag = static_cast<int>(lua_tointeger(L, 2));
    const sproto::Protocol* p = schema->FindProtocol(tag);
    if (!p) return 0;
    lua_pushstring(L, p->name.c_str());
  } else {
    const char* name = lua_tostring(L, 2);
    if (!name) luaL_argerror(L, 2, "Should be number or string");
    const sproto::Protocol* p = schema->FindProtocol(name);
    if (!p) return 0;
    tag = p->tag;
    lua_pushinteger(L, tag);
  }
  const sproto::Protocol* p = schema->FindProtocol(tag);
  PushTypeHandle(L, p ? p->request : nullptr);
  if (p && !p->response && p->confirm)
    lua_pushlightuserdata(L, nullptr);
  else
    PushTypeHandle(L, p ? p->response : nullptr);
  assert(mark.Holds(L, 3));
  return 3;
}

int GlobalSlot(lua_State* L, int arg) {
  int index = static_cast<int>(luaL_optinteger(L, arg, 0));
  if (index < 0 || index >= kGlobalSlots) luaL_error(L, "Invalid global slot index %d", index);
  return index;
}

int SaveProto(lua_State* L) {
  void* schema = lua_touserdata(L, 1);
  globalSchemas[GlobalSlot(L, 2)] = schema;
  return 0;
}

int LoadProto(lua_State* L) {
  int index = GlobalSlot(L, 1);
  void* schema = globalSchemas[index];
  if (!schema) return luaL_error(L, "nil sproto at index %d", index);
  lua_pushlightuserdata(L, schema);
  return 1;
}

// The default of one value; struct elements of arrays are given by their type name.
void PushDefault(lua_State* L, const sproto::Field& f, bool element) {
  const StackMark mark(L);
  switch (f.kind) {
    case sproto::FieldKind::Integer:
      if (f.decimal)
        lua_pushnumber(L, 0.0);
      else
        lua_pushinteger(L, 0);
      break;
    case sproto::FieldKind::Double:
      lua_pushnumber(L, 0.0);
      break;
    case sproto::FieldKind::Boolean:
      lua_pushboolean(L, 0);
      break;
    case sproto::FieldKind::String:
      lua_pushliteral(L, "");
      break;
    case sproto::FieldKind::Struct:
      if (element) {
        lua_pushstring(L, f.type->name.c_str());
      } else {
        lua_createtable(L, 0, 1);
        lua_pushstring(L, f.type->name.c_str());
        lua_setfield(L, -2, "__type");
      }
      break;
  }
  assert(mark.Holds(L, 1));
}

int Default(lua_State* L) {
  const Type* type = OptionalType(L, 1);
  if (!type) luaL_argerror(L, 1, "Need a sproto_type object");
  const StackMark mark(L);
  lua_createtable(L, 0, static_cast<int>(type->fields.size()));
  for (const sproto::Field& f : type->fields) {
    lua_pushstring(L, f.name.c_str());
    if (f.array) {
      lua_createtable(L, 0, 1);
      PushDefault(L, f, true);
      lua_setfield(L, -2, "__array");
    } else {
      PushDefault(L, f, false);
    }
    lua_rawset(L, -3);
  }
  assert(mark.Holds(L, 1));
  return 1;
}

}  // namespace

extern "C" int luaopen_sproto_core(lua_State* L) {
  const luaL_Reg functions[] = {
      {"newproto", NewProto},   {"deleteproto", DeleteProto}, {"dumpproto", DumpProto},
      {"querytype", QueryType}, {"decode", Raising<Decode>},  {"protocol", Protocol},
      {"loadproto", LoadProto}, {"saveproto", SaveProto},     {"default", Default},
      {nullptr, nullptr},
  };
  luaL_checkversion(L);
  const StackMark mark(L);
  lua_createtable(L, 0, 12);
  luaL_setfuncs(L, functions, 0);
  // Each of these keeps its own scratch buffer as upvalue 1, made on first use.
  const luaL_Reg buffered[] = {
      {"encode", Raising<Encode>}, {"pack", Raising<Pack>}, {"unpack", Raising<Unpack>}, {nullptr, nullptr}};
  lua_pushnil(L);
  luaL_setfuncs(L, buffered, 1);
  assert(mark.Holds(L, 1));
  return 1;
}
