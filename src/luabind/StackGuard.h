#pragma once
// Debug-build check that a function leaves the Lua stack as it found it (plus `pushed` values).

#include <cassert>

#include <lua.hpp>

namespace luabind {

class StackGuard {
 public:
#ifdef NDEBUG
  explicit StackGuard(lua_State*, int = 0) {}
#else
  explicit StackGuard(lua_State* L, int pushed = 0) : L_(L), expected_(lua_gettop(L) + pushed) {}
  ~StackGuard() {
    assert(lua_gettop(L_) == expected_ && "Lua stack left unbalanced");
  }

 private:
  lua_State* L_;
  int expected_;
#endif
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
};

}  // namespace luabind
