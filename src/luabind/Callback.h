#pragma once
// Lua functions as host callbacks, and host functions as Lua functions.
//
// A Lua function passed where a std::function<R(A...)> is expected becomes a CallbackFn that
// keeps the function in the registry (an explicit nil gives an empty std::function). Invoke it on the
// main thread only. A script error inside it (or a result of the wrong kind) goes to the
// state's error handler, with a traceback, and the call returns R{}; nothing is thrown. Once
// the state is closed the callback does nothing. Pushing such a callback back to Lua gives the
// original function; pushing any other std::function gives a Lua function that calls it.

#include <cassert>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

#include <lua.hpp>

#include "luabind/Function.h"
#include "luabind/Guard.h"
#include "luabind/Ref.h"

namespace luabind {

template <class Sig>
class CallbackFn;

template <class R, class... A>
class CallbackFn<R(A...)> {
 public:
  explicit CallbackFn(std::shared_ptr<RefCell> cell) : cell_(std::move(cell)) {}

  R operator()(A... args) const {
    const Core& core = *cell_->core;
    lua_State* L = core.L;
    if (!L) return Default();
    assert(std::this_thread::get_id() == core.mainThread && "Lua callback invoked off the main thread");
    StackGuard guard(L);
    const int base = lua_gettop(L);
    try {
      lua_pushcfunction(L, MessageHandler);
      lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
      (Stack<std::remove_cvref_t<A>>::Push(L, args), ...);
    } catch (const std::exception& e) {
      lua_settop(L, base);
      core.Report(e.what());
      return Default();
    }
    if (lua_pcall(L, sizeof...(A), std::is_void_v<R> ? 0 : 1, base + 1) != LUA_OK) {
      std::string message = ErrorText(L, -1) + "\n" + LastTraceback(L);
      lua_settop(L, base);
      core.Report(message);
      return Default();
    }
    if constexpr (std::is_void_v<R>) {
      lua_settop(L, base);
    } else {
      R result{};
      try {
        result = ConvertOrThrow<R>(L, -1, "callback result");
      } catch (const std::exception& e) {
        core.Report(e.what());
      }
      lua_settop(L, base);
      return result;
    }
  }

  const std::shared_ptr<RefCell>& Cell() const { return cell_; }

 private:
  static R Default() {
    if constexpr (!std::is_void_v<R>) return R{};
  }
  std::shared_ptr<RefCell> cell_;
};

// A Lua function that calls `form` (which it owns).
void PushHostFunction(lua_State* L, std::unique_ptr<Form> form);
// The form behind a function made by PushHostFunction, or null for any other value.
const Form* HostFunctionForm(lua_State* L, int idx);

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  using Fn = std::function<R(A...)>;
  static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || lua_type(L, i) == LUA_TFUNCTION; }
  static Fn Get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return {};
    if (lua_type(L, i) != LUA_TFUNCTION) throw ArgumentError(i, "function");
    if (auto* form = dynamic_cast<const FunctionForm<Fn, R, A...>*>(HostFunctionForm(L, i)))
      return form->Callable();
    lua_pushvalue(L, i);
    return CallbackFn<R(A...)>(std::make_shared<RefCell>(CoreOf(L), luaL_ref(L, LUA_REGISTRYINDEX)));
  }
  static void Push(lua_State* L, const Fn& fn) {
    if (!fn) return lua_pushnil(L);
    if (auto* cb = fn.template target<CallbackFn<R(A...)>>(); cb && cb->Cell()->core == CoreOf(L))
      return (void)lua_rawgeti(L, LUA_REGISTRYINDEX, cb->Cell()->ref);
    PushHostFunction(L, std::make_unique<FunctionForm<Fn, R, A...>>(fn));
  }
};

}  // namespace luabind
