#pragma once
// Fluent registration of a host class or enumeration; see State.h for an example. Members can
// be added until the class is first used from Lua. Registering a name twice adds another form
// (an overload), tried in registration order.

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "luabind/Callback.h"
#include "luabind/Function.h"
#include "luabind/LuaEnumerator.h"
#include "luabind/Object.h"

namespace luabind {

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, ClassInfo& cls) : L_(L), cls_(cls) {
    if constexpr (std::equality_comparable<T>)
      cls_.equals = [](const void* a, const void* b) {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
      };
  }

  // A constructor taking A...; the object is owned by Lua.
  template <class... A>
  ClassBuilder& Constructor() {
    return Factory([](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
  }
  // A constructor form made of any callable that returns std::shared_ptr<T>.
  template <class F>
  ClassBuilder& Factory(F make) {
    Open();
    cls_.constructors.forms.push_back(MakeForm(std::move(make)));
    return *this;
  }

  // f: a member function of T (or of a base), or a callable taking T& first.
  template <class F>
  ClassBuilder& Method(std::string_view name, F f) {
    AddForm(cls_.methods, name, true, MakeForm(AsInstanceCallable<T>(std::move(f))));
    return *this;
  }
  template <class F>
  ClassBuilder& StaticMethod(std::string_view name, F f) {
    AddForm(cls_.staticMethods, name, false, MakeForm(std::move(f)));
    return *this;
  }

  // An arithmetic, ordering or length operator of objects of T: "__add", "__sub", "__mul",
  // "__div", "__unm", "__lt", "__le" or "__len" (which Lua calls with the object twice). f takes both
  // operands, the left first; either may be another kind (Lua asks the right operand's class when the left
  // one has no such operator, as in 2 * v). Several forms are tried like a method's. Derived classes inherit
  // operators.
  template <class F>
  ClassBuilder& Operator(std::string_view metamethod, F f) {
    static constexpr std::string_view kOperators[] = {"__add", "__sub", "__mul", "__div",
                                                      "__unm", "__lt",  "__le",  "__len"};
    if (std::find(std::begin(kOperators), std::end(kOperators), metamethod) == std::end(kOperators))
      throw std::logic_error(std::string(metamethod) + " is not an operator a class can define");
    AddForm(cls_.operators, metamethod, false, MakeForm(std::move(f)));
    return *this;
  }

  // Read as obj.name, written as obj.name = v. get: a const member function or callable(T&);
  // set: a member function or callable(T&, V).
  template <class G>
  ClassBuilder& Property(std::string_view name, G get) {
    auto g = AsInstanceCallable<T>(std::move(get));
    AddProperty(name,
                std::make_unique<PropertyAccessor<T, decltype(g), std::nullptr_t>>(std::move(g), nullptr));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Property(std::string_view name, G get, S set) {
    auto g = AsInstanceCallable<T>(std::move(get));
    auto s = AsInstanceCallable<T>(std::move(set));
    AddProperty(name,
                std::make_unique<PropertyAccessor<T, decltype(g), decltype(s)>>(std::move(g), std::move(s)));
    return *this;
  }
  // A data member, read and written.
  template <class C, class V>
  ClassBuilder& Field(std::string_view name, V C::*member) {
    return Property(
        name, [member](T& self) -> const V& { return self.*member; },
        [member](T& self, V v) { self.*member = std::move(v); });
  }

  // Every script-visible entry of a list of data members declared elsewhere, as by Field:
  // list.ForEach(f) gives entries with key, member and ScriptVisible().
  template <class List>
  ClassBuilder& Fields(const List& list) {
    list.ForEach([this](const auto& f) {
      if (f.ScriptVisible()) Field(f.key, f.member);
    });
    return *this;
  }

  // Read and written on the class table: CS.Full.Name.name.
  template <class G>
  ClassBuilder& StaticProperty(std::string_view name, G get) {
    AddStaticProperty(name, MakeForm(std::move(get)), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(std::string_view name, G get, S set) {
    AddStaticProperty(name, MakeForm(std::move(get)), MakeForm(std::move(set)));
    return *this;
  }
  template <class V>
  ClassBuilder& StaticField(std::string_view name, V* var) {
    return StaticProperty(
        name, [var]() -> const V& { return *var; }, [var](V v) { *var = std::move(v); });
  }

  // Objects of T also take B's members and fit where a B is expected. B may be registered
  // later, in any order, as long as it is before a script first uses T.
  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    Open();
    cls_.base = &ClassSlot(L_, TypeIdOf<B>());
    cls_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    if constexpr (std::is_polymorphic_v<B>)
      cls_.fromBase = [](void* p) -> void* { return dynamic_cast<T*>(static_cast<B*>(p)); };
    return *this;
  }

  // A function on the class table of T and of every class derived from it; it finds the
  // class it was reached through as a light userdata in its first upvalue.
  ClassBuilder& ClassFunction(std::string_view name, lua_CFunction f) {
    Open();
    cls_.classFunctions[std::string(name)] = f;
    return *this;
  }

  // tostring of an object gives "<class name>(<describe(object)>)"; derived classes inherit it.
  template <class F>
  ClassBuilder& Describe(F describe) {
    Open();
    cls_.describe = [describe = std::move(describe)](const void* p) {
      return std::string(std::invoke(describe, *static_cast<const T*>(p)));
    };
    return *this;
  }

  // Objects of T are taken where a byte string is expected (std::vector<uint8_t>), as
  // bytes(object) gives them (a std::string_view into the object).
  template <class F>
  ClassBuilder& AsBytes(F bytes) {
    Open();
    cls_.bytes = [bytes = std::move(bytes)](const void* p) -> std::string_view {
      return std::invoke(bytes, *static_cast<const T*>(p));
    };
    return *this;
  }
  // Objects of T are taken where a list of integers is expected, as integers(object) lists them.
  template <class F>
  ClassBuilder& AsIntegers(F integers) {
    Open();
    cls_.integers = [integers = std::move(integers)](const void* p) {
      const auto& values = std::invoke(integers, *static_cast<const T*>(p));
      return std::vector<lua_Integer>(values.begin(), values.end());
    };
    return *this;
  }

  // Handles to objects of T (and of classes derived from it) die once alive(object) turns
  // false, even while the engine still holds the object: a use raises "attempt to use a
  // destroyed <class>", and pushing one gives nil.
  template <class F>
  ClassBuilder& AliveWhile(F alive) {
    Open();
    cls_.alive = [alive = std::move(alive)](const void* p) { return alive(*static_cast<const T*>(p)); };
    return *this;
  }

 private:
  void Open() const {
    if (cls_.metatableRef != LUA_NOREF)
      throw std::logic_error(cls_.fullName + " is already in use by scripts; register its members first");
  }
  void AddForm(std::map<std::string, MethodInfo, std::less<>>& to, std::string_view name, bool instance,
               std::unique_ptr<Form> form) {
    Open();
    MethodInfo& m = to[std::string(name)];
    m.fullName = cls_.fullName + "." + std::string(name);
    m.instance = instance;
    m.forms.push_back(std::move(form));
  }
  void AddProperty(std::string_view name, std::unique_ptr<Accessor> accessor) {
    Open();
    PropertyInfo& p = cls_.properties[std::string(name)];
    p.fullName = cls_.fullName + "." + std::string(name);
    p.owner = &cls_;
    p.accessor = std::move(accessor);
  }
  void AddStaticProperty(std::string_view name, std::unique_ptr<Form> get, std::unique_ptr<Form> set) {
    Open();
    StaticPropertyInfo& p = cls_.staticProperties[std::string(name)];
    p.fullName = cls_.fullName + "." + std::string(name);
    p.get = std::move(get);
    p.set = std::move(set);
  }

  lua_State* L_;
  ClassInfo& cls_;
};

template <class E>
class EnumBuilder {
 public:
  explicit EnumBuilder(EnumInfo& info) : info_(info) {}
  EnumBuilder& Value(std::string name, E value) {
    if (info_.tableRef != LUA_NOREF)
      throw std::logic_error(info_.fullName + " is already in use by scripts; register its values first");
    info_.values.emplace_back(std::move(name), static_cast<lua_Integer>(value));
    return *this;
  }

 private:
  EnumInfo& info_;
};

}  // namespace luabind
