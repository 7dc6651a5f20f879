#pragma once
// Conversions between C++ values and Lua values: Stack<T>::Is (does the Lua value fit T, for
// picking an overload), Get (convert, throwing ArgumentError when it does not fit) and Push.
//
//   bool                 boolean only
//   integers             a Lua number with an exact integer value within T's range (a float
//                        such as 3.0 fits, 3.5 does not); uint64_t keeps the bit pattern
//   float, double        any Lua number; pushed as Lua floats
//   std::string,         Lua strings, byte for byte (embedded NULs survive both ways); numbers
//   std::string_view,    are not taken for strings
//   std::vector<uint8_t>
//   enumerations         an integer or the name of a registered value; pushed as integers
//   std::optional<T>     nil (or a missing argument) is nullopt
//   std::vector<T>       an array table, copied
//   std::map<string, T>  a table keyed by strings, copied (other keys are refused)
//   host classes         see Object.h: T (a copy), T& / T* (nullable), std::shared_ptr<T>,
//                        std::weak_ptr<T>
// Callbacks, references, tables and enumerators are in Callback.h, Ref.h and LuaEnumerator.h.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "luabind/Error.h"
#include "luabind/Object.h"

namespace luabind {

// Host class values (the primary template); every other kind is a specialisation below.
template <class T>
struct Stack;

template <>
struct Stack<bool> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) {
    if (!Is(L, i)) throw ArgumentError(i, "boolean");
    return lua_toboolean(L, i);
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
  static std::string Name() {
    return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  }
  static bool To(lua_State* L, int i, T& out) {
    if (lua_type(L, i) != LUA_TNUMBER) return false;
    int ok = 0;
    lua_Integer v = lua_tointegerx(L, i, &ok);
    if (!ok) return false;
    if constexpr (sizeof(T) < sizeof(lua_Integer) && std::is_signed_v<T>) {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    } else if constexpr (sizeof(T) < sizeof(lua_Integer)) {
      if (v < 0 || v > static_cast<lua_Integer>(std::numeric_limits<T>::max())) return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  static bool Is(lua_State* L, int i) {
    T v;
    return To(L, i, v);
  }
  static T Get(lua_State* L, int i) {
    T v;
    if (!To(L, i, v)) throw ArgumentError(i, Name());
    return v;
  }
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <class T>
requires std::is_floating_point_v<T>
struct Stack<T> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    if (!Is(L, i)) throw ArgumentError(i, "number");
    return static_cast<T>(lua_tonumber(L, i));
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <>
struct Stack<std::string_view> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int i) {
    if (!Is(L, i)) throw ArgumentError(i, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return {s, n};
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<std::string> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int i) { return std::string(Stack<std::string_view>::Get(L, i)); }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
};

// The class (the object's own or a base) that lets the host object at i stand for a byte
// string or a list of integers (ClassBuilder::AsBytes, AsIntegers), with self cast to it.
template <class M>
const ClassInfo* StandIn(lua_State* L, int i, M ClassInfo::*as, const void*& self) {
  const Box* box = ToBox(L, i);
  if (!box || !box->Alive()) return nullptr;
  self = box->ptr;
  return box->cls->FindUp(as, self);
}

template <>
struct Stack<std::vector<uint8_t>> {
  static bool Is(lua_State* L, int i) {
    const void* self;
    return lua_type(L, i) == LUA_TSTRING || StandIn(L, i, &ClassInfo::bytes, self);
  }
  static std::vector<uint8_t> Get(lua_State* L, int i) {
    const void* self;
    if (const ClassInfo* c =
            lua_type(L, i) == LUA_TSTRING ? nullptr : StandIn(L, i, &ClassInfo::bytes, self)) {
      std::string_view s = c->bytes(self);
      return {s.begin(), s.end()};
    }
    if (!Is(L, i)) throw ArgumentError(i, "string");
    std::string_view s = Stack<std::string_view>::Get(L, i);
    return {s.begin(), s.end()};
  }
  static void Push(lua_State* L, const std::vector<uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
};

// Reads an enumeration value: an integer, or the name of a value of `en` (if registered).
bool EnumValue(lua_State* L, int i, const EnumInfo* en, lua_Integer& out);

template <class T>
requires std::is_enum_v<T>
struct Stack<T> {
  static bool Is(lua_State* L, int i) {
    lua_Integer v;
    return EnumValue(L, i, FindEnum(L, TypeIdOf<T>()), v);
  }
  static T Get(lua_State* L, int i) {
    const EnumInfo* en = FindEnum(L, TypeIdOf<T>());
    lua_Integer v;
    if (!EnumValue(L, i, en, v)) throw ArgumentError(i, en ? en->fullName : "enumeration value");
    return static_cast<T>(v);
  }
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <class T>
struct Stack<std::optional<T>> {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Stack<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
};

template <class T>
struct Stack<std::vector<T>> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE || Integers(L, i); }
  static std::vector<T> Get(lua_State* L, int i) {
    if constexpr (kIntegers) {
      const void* self;
      if (lua_type(L, i) != LUA_TTABLE)
        if (const ClassInfo* c = Integers(L, i, &self)) return Convert(c->integers(self), i);
    }
    if (!Is(L, i)) throw ArgumentError(i, "table");
    i = lua_absindex(L, i);
    struct PopOnExit {
      lua_State* L;
      ~PopOnExit() { lua_pop(L, 1); }
    };
    std::vector<T> out;
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
    out.reserve(static_cast<size_t>(n));
    for (lua_Integer k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, k);
      PopOnExit pop{L};
      if (!Stack<T>::Is(L, -1)) throw ArgumentError(i, "array");
      out.push_back(Stack<T>::Get(L, -1));
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
      Stack<T>::Push(L, v[k]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
    }
  }

 private:
  static constexpr bool kIntegers = std::is_integral_v<T> && !std::is_same_v<T, bool>;
  // A host object that stands for a list of integers, where T is an integer type.
  static const ClassInfo* Integers(lua_State* L, int i, const void** self = nullptr) {
    if constexpr (kIntegers) {
      const void* p;
      const ClassInfo* c = StandIn(L, i, &ClassInfo::integers, p);
      if (self) *self = p;
      return c;
    } else {
      return nullptr;
    }
  }
  static std::vector<T> Convert(const std::vector<lua_Integer>& values, int i) {
    std::vector<T> out;
    out.reserve(values.size());
    for (lua_Integer v : values) {
      if (!std::in_range<T>(v)) throw ArgumentError(i, "array");
      out.push_back(static_cast<T>(v));
    }
    return out;
  }
};

template <class T>
struct Stack<std::map<std::string, T>> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::map<std::string, T> Get(lua_State* L, int i) {
    if (!Is(L, i)) throw ArgumentError(i, "table");
    i = lua_absindex(L, i);
    std::map<std::string, T> out;
    lua_pushnil(L);
    while (lua_next(L, i)) {
      if (lua_type(L, -2) != LUA_TSTRING || !Stack<T>::Is(L, -1)) {
        lua_pop(L, 2);
        throw ArgumentError(i, "table keyed by strings");
      }
      out.emplace(Stack<std::string>::Get(L, -2), Stack<T>::Get(L, -1));
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const std::map<std::string, T>& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [key, value] : m) {
      lua_pushlstring(L, key.data(), key.size());
      Stack<T>::Push(L, value);
      lua_rawset(L, -3);
    }
  }
};

// ---- host objects ----

template <class T>
const ClassInfo* ClassOf(lua_State* L) {
  return FindClass(L, TypeIdOf<std::remove_cv_t<T>>());
}

template <class T>
const ClassInfo& RequireClass(lua_State* L) {
  const ClassInfo* cls = ClassOf<T>(L);
  if (!cls) throw std::logic_error(std::string("no class is registered for C++ type ") + typeid(T).name());
  return *cls;
}

// A host object taken from Lua; `keep` holds an engine-owned object alive during the call.
template <class T>
struct ObjectRef {
  T* ptr = nullptr;
  std::shared_ptr<void> keep;
};

template <class T>
bool IsObject(lua_State* L, int i, bool nullable) {
  if (nullable && lua_isnoneornil(L, i)) return true;
  const Box* box = ToBox(L, i);
  const ClassInfo* cls = ClassOf<T>(L);
  return box && cls && box->cls->DerivesFrom(cls);
}

template <class T>
ObjectRef<T> ToObject(lua_State* L, int i, bool nullable) {
  const ClassInfo& cls = RequireClass<T>(L);
  if (nullable && lua_isnoneornil(L, i)) return {};
  const Box* box = ToBox(L, i);
  void* p = box ? CastBox(box, &cls) : nullptr;
  if (!p) throw ArgumentError(i, cls.fullName);
  ObjectRef<T> ref{static_cast<T*>(p), {}};
  if (box->kind == BoxKind::Handle) {
    ref.keep = box->watch.lock();
    if (!ref.keep || !box->cls->IsAlive(box->ptr))
      throw std::runtime_error("attempt to use a destroyed " + box->cls->fullName);
  }
  return ref;
}

template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& p) {
  if (!p) return lua_pushnil(L);
  using U = std::remove_cv_t<T>;
  PushBox(L, &RequireClass<U>(L), const_cast<U*>(p.get()), std::const_pointer_cast<U>(p), {}, BoxKind::Owned);
}

template <class T>
void PushHandle(lua_State* L, const std::weak_ptr<T>& w) {
  using U = std::remove_cv_t<T>;
  std::shared_ptr<U> p = std::const_pointer_cast<U>(w.lock());
  if (!p) return lua_pushnil(L);
  PushBox(L, &RequireClass<U>(L), p.get(), {}, std::weak_ptr<U>(p), BoxKind::Handle);
}

// An object that can tell its own liveness (std::enable_shared_from_this) goes in as a handle;
// any other pointer must outlive the state.
template <class T>
void PushPointer(lua_State* L, T* p) {
  using U = std::remove_cv_t<T>;
  U* q = const_cast<U*>(p);
  if (!q) return lua_pushnil(L);
  if constexpr (requires { q->weak_from_this(); }) {
    if (auto owner = q->weak_from_this().lock())
      return PushBox(L, &RequireClass<U>(L), q, {}, std::weak_ptr<U>(std::shared_ptr<U>(owner, q)),
                     BoxKind::Handle);
  }
  PushBox(L, &RequireClass<U>(L), q, {}, {}, BoxKind::Borrowed);
}

template <class T>
struct Stack {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static constexpr bool kHostObject = true;
  static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, false); }
  static T Get(lua_State* L, int i) { return *ToObject<T>(L, i, false).ptr; }
  static void Push(lua_State* L, T v) {
    auto value = std::make_shared<T>(std::move(v));
    T* ptr = value.get();
    PushNewBox(L, &RequireClass<T>(L), ptr, std::move(value), {}, BoxKind::Owned);
  }
};

template <class T>
struct Stack<T*> {
  static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, true); }
  static T* Get(lua_State* L, int i) { return ToObject<T>(L, i, true).ptr; }
  static void Push(lua_State* L, T* p) { PushPointer(L, p); }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
  static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, true); }
  static std::shared_ptr<T> Get(lua_State* L, int i) {
    ObjectRef<T> ref = ToObject<T>(L, i, true);
    if (!ref.ptr) return nullptr;
    const Box* box = ToBox(L, i);
    if (box->kind == BoxKind::Borrowed)
      throw std::runtime_error("a borrowed " + box->cls->fullName + " cannot be shared");
    return std::shared_ptr<T>(box->kind == BoxKind::Owned ? box->owner : ref.keep, ref.ptr);
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& p) { PushShared(L, p); }
};

template <class T>
struct Stack<std::weak_ptr<T>> {
  static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, true); }
  static std::weak_ptr<T> Get(lua_State* L, int i) { return Stack<std::shared_ptr<T>>::Get(L, i); }
  static void Push(lua_State* L, const std::weak_ptr<T>& p) { PushHandle(L, p); }
};

}  // namespace luabind
