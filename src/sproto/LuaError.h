#pragma once
// sproto::LuaError: an error the core raises in Lua once the C++ frames that found it have
// returned (see CoreModule.cpp). what() is the message as scripts see it.

#include <stdexcept>
#include <string>

#include <lua.hpp>

namespace sproto {

class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// luaL_checkstack with no message, as a LuaError.
inline void CheckStack(lua_State* L, int n) {
  if (!lua_checkstack(L, n)) throw LuaError("stack overflow");
}

}  // namespace sproto
