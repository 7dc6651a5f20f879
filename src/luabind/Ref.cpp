// Registry references and protected table access.

#include "luabind/Ref.h"

namespace luabind {

// The lock spans both the check of core->L and the push, because the last copy may die on another
// thread. Once the state is closed, the slot number is simply forgotten.
RefCell::~RefCell() {
  std::lock_guard lock(core->droppedMutex);
  if (core->L) core->dropped.push_back(ref);
}

Ref::Ref(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return;
  lua_pushvalue(L, idx);
  // luaL_ref pops the pushed copy, so the caller's stack ends as it began.
  cell_ = std::make_shared<RefCell>(CoreOf(L), luaL_ref(L, LUA_REGISTRYINDEX));
}

void Ref::Push(lua_State* L) const {
  if (State())
    lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
  else
    lua_pushnil(L);
}

lua_State* Ref::Checked() const {
  lua_State* L = State();
  if (!L) throw Error(cell_ ? "the Lua state of this value is closed" : "empty Lua reference", "");
  return L;
}

Table::Table(lua_State* L, int idx) : Ref(L, idx) {}

Table Table::New(lua_State* L) {
  StackGuard guard(L);
  lua_newtable(L);
  Table t(L, -1);
  // Popping is fine here because t's registry slot already keeps the table reachable.
  lua_pop(L, 1);
  return t;
}

Table Table::Globals(lua_State* L) {
  StackGuard guard(L);
  lua_pushglobaltable(L);
  Table t(L, -1);
  lua_pop(L, 1);
  return t;
}

namespace {

int GetField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int SetField(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

void RunProtected(lua_State* L, lua_CFunction fn, int nargs, int nresults) {
  lua_pushcfunction(L, fn);
  // Moves fn below its arguments, as lua_pcall expects: with nargs 2, table, key, fn becomes fn,
  // table, key.
  lua_insert(L, -nargs - 1);
  if (lua_pcall(L, nargs, nresults, 0) != LUA_OK) {
    std::string message = ErrorText(L, -1);
    // A failed call leaves just the error value, popped before throwing so the stack stays
    // balanced.
    lua_pop(L, 1);
    throw Error(message, "");
  }
}

}  // namespace

void Table::ProtectedGet(lua_State* L) const {
  RunProtected(L, GetField, 2, 1);
}

void Table::ProtectedSet(lua_State* L) const {
  RunProtected(L, SetField, 3, 0);
}

void Table::SetMetatable(const Table& meta) const {
  lua_State* L = Checked();
  StackGuard guard(L);
  Push(L);
  meta.Push(L);
  // An empty meta pushes nil, which removes the metatable.
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

Table Table::Metatable() const {
  lua_State* L = Checked();
  StackGuard guard(L);
  Push(L);
  if (!lua_getmetatable(L, -1)) {
    // lua_getmetatable pushes nothing when there is none, so only the table needs popping.
    lua_pop(L, 1);
    return {};
  }
  Table meta(L, -1);
  lua_pop(L, 2);
  return meta;
}

}  // namespace luabind
