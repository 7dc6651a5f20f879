// Stepping a script enumerator; each step runs protected so a script error becomes an Error.

#include "luabind/LuaEnumerator.h"

namespace luabind {

namespace {

// Index 1 is the object Run passed in; a missing MoveNext makes lua_call raise, which Run's
// lua_pcall catches.
int StepMoveNext(lua_State* L) {
  lua_getfield(L, 1, "MoveNext");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

int StepCurrent(lua_State* L) {
  if (lua_getfield(L, 1, "Current") == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
  }
  return 1;
}

int StepReset(lua_State* L) {
  if (lua_getfield(L, 1, "Reset") != LUA_TNIL) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
  }
  return 0;
}

// Runs step(object) protected; leaves its `nresults` results on the stack.
void Run(const Ref& object, lua_CFunction step, int nresults) {
  lua_State* L = object.State();
  if (!L) throw Error("the Lua state of this enumerator is closed", "");
  // With 3 values on the stack the handler goes to slot 4 and a result lands in slot 5; removing
  // slot 4 then leaves just the result on top.
  const int base = lua_gettop(L);
  lua_pushcfunction(L, MessageHandler);
  lua_pushcfunction(L, step);
  object.Push(L);
  if (lua_pcall(L, 1, nresults, base + 1) != LUA_OK) {
    // Copy the message before the stack is cut back, as that drops the error value.
    std::string message = ErrorText(L, -1);
    lua_settop(L, base);
    throw Error(message, LastTraceback(L));
  }
  lua_remove(L, base + 1);
}

}  // namespace

bool LuaEnumerator::MoveNext() {
  Run(object_, StepMoveNext, 1);
  lua_State* L = object_.State();
  // Lua truth applies: nil and false end the stepping, while 0 counts as true.
  bool more = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return more;
}

Ref LuaEnumerator::Current() const {
  Run(object_, StepCurrent, 1);
  lua_State* L = object_.State();
  Ref value(L, -1);
  lua_pop(L, 1);
  return value;
}

void LuaEnumerator::Reset() {
  Run(object_, StepReset, 0);
}

}  // namespace luabind
