/*
 * A callable's signature is taken apart at compile time and wrapped in a virtual Form or Accessor,
 * so that the trampolines can run it without knowing its types. FnTraits supplies the return type
 * and the parameter tuple, MakeForm hands both to FunctionForm, and Arg settles for each parameter
 * how a Lua slot is tested, held and unwrapped. A call converts its arguments into holders,
 * invokes the callable and pushes the result, in that order, so a conversion that throws leaves
 * the callable unrun. Match asks only the Is tests, which lets a dispatcher try several forms
 * before it commits to Call.
 */
#pragma once
// Turning C++ callables into forms of bound functions: the signature is read from the
// callable (function pointer, member function pointer, or a lambda with typed parameters),
// each parameter is converted with Stack<>, and the result pushed back (a std::tuple as one
// Lua value per element).

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "luabind/Object.h"
#include "luabind/Stack.h"
#include "luabind/Trampoline.h"

namespace luabind {

// A type that fits no specialisation is taken for a class with one operator(), whose address leads
// on to a member pointer case. An overloaded or generic operator() has no single address and does
// not compile here.
template <class F>
struct FnTraits : FnTraits<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
// The class C is dropped, so Args holds just the call's own parameters: a lambda taking (int,
// float) gives tuple<int, float>.
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class T>
concept HostClass = requires {
  Stack<T>::kHostObject;
};

// How one parameter of declared type P is read: a holder that lives through the call, and the
// value handed to the callable.
template <class P>
struct Arg {
  using V = std::remove_cvref_t<P>;
  using Holder = decltype(Stack<V>::Get(nullptr, 0));
  static bool Is(lua_State* L, int i) { return Stack<V>::Is(L, i); }
  static Holder Get(lua_State* L, int i) { return Stack<V>::Get(L, i); }
  // A reference parameter binds to the holder itself, which lives until the call is over. Other
  // parameters are moved out of it, so each holder may be unwrapped only once.
  static P Unwrap(Holder& h) {
    if constexpr (std::is_lvalue_reference_v<P>)
      return h;
    else
      return std::move(h);
  }
};

// A reference to a host class reaches the object in the box instead of a copy. Unwrap dereferences
// ptr unchecked, so Get must either throw or give a non-null one.
template <class P>
requires(std::is_lvalue_reference_v<P>&& HostClass<std::remove_cvref_t<P>>) struct Arg<P> {
  using V = std::remove_cvref_t<P>;
  using Holder = ObjectRef<V>;
  static bool Is(lua_State* L, int i) { return IsObject<V>(L, i, false); }
  static Holder Get(lua_State* L, int i) { return ToObject<V>(L, i, false); }
  static P Unwrap(Holder& h) { return *h.ptr; }
};

template <class T>
struct Arg<T*> {
  using V = std::remove_cv_t<T>;
  using Holder = ObjectRef<V>;
  static bool Is(lua_State* L, int i) { return IsObject<V>(L, i, true); }
  static Holder Get(lua_State* L, int i) { return ToObject<V>(L, i, true); }
  static T* Unwrap(Holder& h) { return h.ptr; }
};

template <class R>
void PushResult(lua_State* L, R&& r) {
  using V = std::remove_cvref_t<R>;
  // R is passed explicitly, so a callable's T& arrives here as an lvalue reference and is pushed
  // by address, not copied. The const_cast makes const T& use the same Stack<V*>.
  if constexpr (std::is_lvalue_reference_v<R> && HostClass<V>)
    Stack<V*>::Push(L, const_cast<V*>(&r));
  else
    Stack<V>::Push(L, std::forward<R>(r));
}

template <class T>
struct IsTuple : std::false_type {};
template <class... V>
struct IsTuple<std::tuple<V...>> : std::true_type {};

// Pushes a result; a std::tuple gives one Lua value per element. Returns how many it pushed.
template <class R>
int PushResults(lua_State* L, R&& r) {
  if constexpr (IsTuple<std::remove_cvref_t<R>>::value) {
    // The comma fold pushes left to right: tuple<int, float> leaves the int at -2, the float at -1
    // and returns 2. An empty tuple gives no results.
    std::apply([L](auto&&... v) { (PushResult<decltype(v)>(L, std::forward<decltype(v)>(v)), ...); },
               std::forward<R>(r));
    return static_cast<int>(std::tuple_size_v<std::remove_cvref_t<R>>);
  } else {
    PushResult<R>(L, std::forward<R>(r));
    return 1;
  }
}

template <class F, class R, class... A>
class FunctionForm final : public Form {
 public:
  explicit FunctionForm(F fn) : fn_(std::move(fn)) {}

  bool Match(lua_State* L, int first, int nargs) const override {
    // Surplus arguments rule a form out, missing ones do not: with first 2 and nargs 3, a form of
    // one parameter fails, while one of three goes on to test the empty slot 4.
    if (nargs - first + 1 > static_cast<int>(sizeof...(A))) return false;
    return MatchAll(L, first, std::index_sequence_for<A...>{});
  }
  int Call(lua_State* L, int first) const override {
    return CallAll(L, first, std::index_sequence_for<A...>{});
  }
  lua_CFunction Direct() const override { return &Raising<&CallDirect>; }

  const F& Callable() const { return fn_; }

 private:
  static int CallDirect(lua_State* L) {
    const auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The cast is unchecked. It holds because this function must be installed with a MethodInfo
    // whose front form is the one that returned it from Direct.
    const auto* form = static_cast<const FunctionForm*>(m->forms.front().get());
    const int n = detail::Guarded(L, m->fullName,
                                  m->instance ? detail::MemberKind::Method : detail::MemberKind::Function,
                                  [&] { return form->CallAll(L, 1, std::index_sequence_for<A...>{}); });
    return n < 0 ? detail::PushPending(L) : n;
  }
  template <size_t... I>
  static bool MatchAll([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
    return (Arg<A>::Is(L, first + static_cast<int>(I)) && ...);
  }
  template <size_t... I>
  int CallAll([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) const {
    // Braced initialisation converts the arguments left to right.
    std::tuple<typename Arg<A>::Holder...> held{Arg<A>::Get(L, first + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
      std::invoke(fn_, Arg<A>::Unwrap(std::get<I>(held))...);
      return 0;
    } else {
      // The holders outlive this whole expression, so a result that refers into an argument is
      // still valid while it is pushed.
      return PushResults<R>(L, std::invoke(fn_, Arg<A>::Unwrap(std::get<I>(held))...));
    }
  }

  F fn_;
};

// get: callable(T&) returning the value; set: callable(T&, V), or nullptr for read-only.
template <class T, class G, class S>
class PropertyAccessor final : public Accessor {
 public:
  PropertyAccessor(G get, S set) : get_(std::move(get)), set_(std::move(set)) {}

  int Get(lua_State* L, void* self) const override {
    PushResult<typename FnTraits<G>::Ret>(L, std::invoke(get_, *static_cast<T*>(self)));
    return 1;
  }
  bool CanSet() const override { return !std::is_null_pointer_v<S>; }
  // Without a setter the body is compiled out and a call does nothing, so callers ask CanSet
  // first. The value's type is element 1 of the setter's parameters, after T&.
  void Set([[maybe_unused]] lua_State* L, [[maybe_unused]] void* self,
           [[maybe_unused]] int value) const override {
    if constexpr (!std::is_null_pointer_v<S>) {
      using V = std::tuple_element_t<1, typename FnTraits<S>::Args>;
      typename Arg<V>::Holder held = Arg<V>::Get(L, value);
      std::invoke(set_, *static_cast<T*>(self), Arg<V>::Unwrap(held));
    }
  }

 private:
  G get_;
  S set_;
};

template <class F, class R, class... A>
std::unique_ptr<Form> MakeFormFrom(F fn, std::tuple<A...>*) {
  return std::make_unique<FunctionForm<F, R, A...>>(std::move(fn));
}

template <class F>
std::unique_ptr<Form> MakeForm(F fn) {
  using Traits = FnTraits<F>;
  // The null tuple pointer is never read; its type alone lets MakeFormFrom deduce A.
  return MakeFormFrom<F, typename Traits::Ret>(std::move(fn), static_cast<typename Traits::Args*>(nullptr));
}

// A member function pointer of T (or of a base of T) as a callable taking T& first.
template <class T, class C, class R, class... A>
auto SelfCall(R (C::*pm)(A...)) {
  // The explicit -> R keeps a returned reference; a deduced return type would decay it to a copy.
  return [pm](T& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class T, class C, class R, class... A>
auto SelfCall(R (C::*pm)(A...) const) {
  return [pm](T& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class T, class C, class R, class... A>
auto SelfCall(R (C::*pm)(A...) noexcept) {
  return [pm](T& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class T, class C, class R, class... A>
auto SelfCall(R (C::*pm)(A...) const noexcept) {
  return [pm](T& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}

// Must come before MakeForm for member function pointers, since FnTraits would lose their object
// parameter. Other callables pass unchanged and must already take the object first.
template <class T, class F>
auto AsInstanceCallable(F f) {
  if constexpr (std::is_member_function_pointer_v<F>)
    return SelfCall<T>(f);
  else
    return f;
}

}  // namespace luabind
