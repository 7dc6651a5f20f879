#pragma once
// Internal: running C++ inside a lua_CFunction. Guarded() catches every C++ exception and keeps
// its message; the caller then returns PushPending(L), and Raising (Guard.h), registered in
// place of the caller, raises it as a Lua error once the C++ frames (and their destructors) are done.

#include <exception>
#include <string>

#include <lua.hpp>

#include "luabind/Error.h"
#include "luabind/Guard.h"

namespace luabind::detail {

enum class MemberKind { Function, Method, Property };

std::string& PendingError();
std::string ArgumentMessage(lua_State* L, const ArgumentError& e, const std::string& member, MemberKind kind);
// Push the pending error placed as luaL_error places it; return kRaise.
int PushPending(lua_State* L);
int PushError(lua_State* L, const char* format, ...);

template <class F>
int Guarded(lua_State* L, const std::string& member, MemberKind kind, F&& f) noexcept {
  try {
    return f();
  } catch (const ArgumentError& e) {
    PendingError() = ArgumentMessage(L, e, member, kind);
  } catch (const std::exception& e) {
    PendingError() = e.what();
  } catch (...) {
    PendingError() = "unknown C++ exception in " + member;
  }
  return kRaise;
}

}  // namespace luabind::detail
