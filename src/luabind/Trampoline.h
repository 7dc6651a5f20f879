#pragma once
// Internal: running C++ inside a lua_CFunction. Guarded() catches every C++ exception and keeps
// its message; the caller then returns RaisePending(L), which raises it as a Lua error after
// the C++ frames (and their destructors) are done.

#include <exception>
#include <string>

#include <lua.hpp>

#include "luabind/Error.h"

namespace luabind::detail {

enum class MemberKind { Function, Method, Property };

std::string& PendingError();
std::string ArgumentMessage(lua_State* L, const ArgumentError& e, const std::string& member, MemberKind kind);
int RaisePending(lua_State* L);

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
