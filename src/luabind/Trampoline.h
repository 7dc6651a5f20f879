#pragma once
// Internal: running C++ inside a lua_CFunction. Guarded() catches every C++ exception and keeps
// its message; the caller then returns PushPending(L), and Raising, registered in place of the
// caller, raises it as a Lua error once the C++ frames (and their destructors) are done.

#include <exception>
#include <string>

#include <lua.hpp>

#include "luabind/Error.h"

namespace luabind::detail {

enum class MemberKind { Function, Method, Property };

std::string& PendingError();
std::string ArgumentMessage(lua_State* L, const ArgumentError& e, const std::string& member, MemberKind kind);
// Push the pending error, or luaL_error's message, placed as luaL_error places it; return -1.
int PushPending(lua_State* L);
int PushError(lua_State* L, const char* format, ...);

// The lua_CFunction registered for F, which returns -1 with the message pushed. Lua raises
// errors with longjmp; the system Lua jumps with __longjmp_chk, which the thread sanitizer's
// runtime does not follow, so every instrumented frame jumped over would stay on its shadow
// stack for good. Only this uninstrumented frame raises.
template <lua_CFunction F>
__attribute__((no_sanitize_thread)) int Raising(lua_State* L) {
  const int n = F(L);
  return n < 0 ? lua_error(L) : n;
}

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
  return -1;
}

}  // namespace luabind::detail
