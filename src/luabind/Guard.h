#pragma once
// The two pieces every C function on a Lua stack needs, shared by the binding layer and the
// sproto core: a debug-build check that the stack is left balanced, and raising a C++
// failure as a Lua error only after the C++ frames that found it have returned.

#include <cassert>
#include <exception>
#include <string_view>

#include <lua.hpp>

namespace luabind {

// Checks on scope exit that the stack holds what it held on entry plus `pushed` values; an
// exception unwinding the scope is not a return, so it is not checked then.
class StackGuard {
 public:
#ifdef NDEBUG
  explicit StackGuard(lua_State*, int = 0) {}
#else
  explicit StackGuard(lua_State* L, int pushed = 0)
      : L_(L), expected_(lua_gettop(L) + pushed), unwinding_(std::uncaught_exceptions()) {}
  ~StackGuard() {
    assert((std::uncaught_exceptions() > unwinding_ || lua_gettop(L_) == expected_) &&
           "Lua stack left unbalanced");
  }

 private:
  lua_State* L_;
  int expected_;
  int unwinding_;
#endif
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
};

// The same check for frames that a Lua error may leave by longjmp, which must hold only
// trivially destructible locals: `assert(mark.Holds(L, 1))` before a normal return.
class [[maybe_unused]] StackMark {
 public:
  explicit StackMark(lua_State* L) : top_(lua_gettop(L)) {}
  bool Holds(lua_State* L, int pushed = 0) const { return lua_gettop(L) == top_ + pushed; }

 private:
  int top_;
};

// Returned by a C function that has pushed an error message for Raising to raise.
inline constexpr int kRaise = -1;

// Pushes `message` placed as luaL_error places it (after the caller's position); returns kRaise.
inline int PushRaise(lua_State* L, std::string_view message) {
  luaL_where(L, 1);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  return kRaise;
}

// The lua_CFunction registered for F, which returns kRaise with the message pushed. Lua
// raises errors with longjmp; the system Lua jumps with __longjmp_chk, which the thread
// sanitizer's runtime does not follow, so every instrumented frame jumped over would stay on
// its shadow stack for good. Only this uninstrumented frame raises.
// The Lua thread (a coroutine, or the main one) of the innermost call into the host that is
// running, or nullptr: what a host function that was not given the state reads to name the
// script line that called it. Set and restored by Raising.
inline thread_local lua_State* callingThread = nullptr;

template <lua_CFunction F>
__attribute__((no_sanitize_thread)) int Raising(lua_State* L) {
  lua_State* const outer = callingThread;
  callingThread = L;
  const int n = F(L);
  callingThread = outer;
  return n == kRaise ? lua_error(L) : n;
}

}  // namespace luabind
