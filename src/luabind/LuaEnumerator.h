#pragma once
// A script object (usually a table) stepped from C++ as a frame routine. Protocol:
// obj:MoveNext() advances and returns whether there is a current value; obj.Current is that
// value (a function there is called as obj:Current()); obj:Reset(), if present, restarts it.
// Main thread only; a script error throws luabind::Error.

#include "luabind/Ref.h"

namespace luabind {

class LuaEnumerator {
 public:
  LuaEnumerator() = default;
  explicit LuaEnumerator(Ref object) : object_(std::move(object)) {}

  bool MoveNext();
  Ref Current() const;
  void Reset();
  const Ref& Object() const { return object_; }

 private:
  Ref object_;
};

template <>
struct Stack<LuaEnumerator> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static LuaEnumerator Get(lua_State* L, int i) {
    if (!Is(L, i)) throw ArgumentError(i, "enumerator table");
    return LuaEnumerator(Ref(L, i));
  }
  static void Push(lua_State* L, const LuaEnumerator& e) { e.Object().Push(L); }
};

}  // namespace luabind
