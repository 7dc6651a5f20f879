#pragma once
// Host objects in Lua. Each is a userdata holding a Box: the class record, the object pointer
// and how the object is held:
//   Owned    - Lua shares ownership (std::shared_ptr); scripts' own objects, freed by __gc;
//   Handle   - the engine owns the object; the box watches it (std::weak_ptr) and any use
//              after its destruction raises "attempt to use a destroyed <class>". A class
//              (or a base) may also say when its objects count as destroyed before they are
//              freed (ClassInfo::alive);
//   Borrowed - a plain pointer to an object that outlives the state (process singletons).
// A per-state cache with weak values maps object addresses to their userdata, so the same
// object pushed twice is the same Lua value (usable as a table key, equal under ==).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "luabind/Core.h"

namespace luabind {

// One form of a bound function: checks whether the arguments fit, and calls it.
class Form {
 public:
  virtual ~Form() = default;
  // Do the values from stack index `first` on (nargs in total on the stack) fit the parameters?
  virtual bool Match(lua_State* L, int first, int nargs) const = 0;
  // Converts the arguments from index `first` on, calls, pushes the result; returns how many
  // values it pushed. Throws on a bad argument or a host error.
  virtual int Call(lua_State* L, int first) const = 0;
  // The lua_CFunction of a bound function whose only form this is, its upvalue the MethodInfo:
  // it calls this form without dispatching.
  virtual lua_CFunction Direct() const = 0;
};

// A bound function and its forms, in registration order.
struct MethodInfo {
  std::string fullName;  // "Net.NetManager.SendRequest"
  bool instance = false;
  std::vector<std::unique_ptr<Form>> forms;
};

// Reads and writes one instance property; self is already cast to the declaring class.
class Accessor {
 public:
  virtual ~Accessor() = default;
  virtual int Get(lua_State* L, void* self) const = 0;
  virtual bool CanSet() const = 0;
  // Converts the value at stack index `value` and stores it; throws on a bad value.
  virtual void Set(lua_State* L, void* self, int value) const = 0;
};

struct PropertyInfo {
  std::string fullName;
  const ClassInfo* owner = nullptr;
  std::unique_ptr<Accessor> accessor;
};

struct StaticPropertyInfo {
  std::string fullName;
  std::unique_ptr<Form> get;
  std::unique_ptr<Form> set;
};

struct ClassInfo {
  std::string fullName;
  const ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;
  // The object as this class given it as its base, or null when it is not one (classes with
  // a polymorphic base only).
  void* (*fromBase)(void*) = nullptr;
  bool (*equals)(const void*, const void*) = nullptr;
  // False once the object is destroyed, even while its memory is still held.
  std::function<bool(const void*)> alive;
  MethodInfo constructors;
  std::map<std::string, MethodInfo, std::less<>> methods;
  std::map<std::string, MethodInfo, std::less<>> staticMethods;
  std::map<std::string, MethodInfo, std::less<>> operators;  // by metamethod name
  std::map<std::string, PropertyInfo, std::less<>> properties;
  std::map<std::string, StaticPropertyInfo, std::less<>> staticProperties;
  // Functions every class derived from this one has on its class table, each reached with
  // that class as its first upvalue (a light userdata of its ClassInfo).
  std::map<std::string, lua_CFunction, std::less<>> classFunctions;
  // What tostring shows between parentheses after the class name.
  std::function<std::string(const void*)> describe;
  // The object's content where a byte string or a list of integers is expected.
  std::function<std::string_view(const void*)> bytes;
  std::function<std::vector<lua_Integer>(const void*)> integers;
  // Member names read but not found, each warned about once.
  mutable std::set<std::string, std::less<>> missingWarned;
  mutable int metatableRef = LUA_NOREF;  // built the first time the class is touched or pushed
  mutable int tableRef = LUA_NOREF;

  bool HasProperties() const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (!c->properties.empty()) return true;
    return false;
  }
  // Whether `self` (an object of this class) is alive by the first liveness test found
  // from this class up through its bases.
  bool IsAlive(const void* self) const {
    const ClassInfo* c = FindUp(&ClassInfo::alive, self);
    return !c || c->alive(self);
  }
  bool DerivesFrom(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
  // The first of this class and its bases that has `member`, with self cast to it.
  template <class M>
  const ClassInfo* FindUp(M ClassInfo::*member, const void*& self) const {
    for (const ClassInfo* c = this; c; c = c->base) {
      if (c->*member) return c;
      if (c->base) self = c->toBase(const_cast<void*>(self));
    }
    return nullptr;
  }
};

struct EnumInfo {
  std::string fullName;
  std::vector<std::pair<std::string, lua_Integer>> values;
  mutable int tableRef = LUA_NOREF;

  const lua_Integer* Find(std::string_view name) const {
    for (const auto& [n, v] : values)
      if (n == name) return &v;
    return nullptr;
  }
};

enum class BoxKind : uint8_t { Owned, Handle, Borrowed };

struct Box {
  static constexpr uint64_t kMagic = 0x76656c6d6f726142;  // tells our userdata from other libraries'
  uint64_t magic = kMagic;
  const ClassInfo* cls;
  void* ptr;
  std::shared_ptr<void> owner;
  std::weak_ptr<void> watch;
  BoxKind kind;

  bool Alive() const { return kind != BoxKind::Handle || (!watch.expired() && cls->IsAlive(ptr)); }
};

// The box at idx, or null if the value is not a host object.
inline Box* ToBox(lua_State* L, int idx) {
  auto* box = static_cast<Box*>(lua_touserdata(L, idx));
  // A light userdata has a raw length of 0, so this also tells full userdata from light.
  if (!box || lua_rawlen(L, idx) != sizeof(Box)) return nullptr;
  return box->magic == Box::kMagic ? box : nullptr;
}

// The object as a `target`, or null when its class is not target or derived from it.
inline void* CastBox(const Box* box, const ClassInfo* target) {
  const ClassInfo* c = box->cls;
  void* p = box->ptr;
  while (c != target) {
    if (!c->base) return nullptr;
    p = c->toBase(p);
    c = c->base;
  }
  return p;
}

// The object p of class `from` as an object of `to`, a class derived from `from`; null when it
// is not one.
void* CastDown(const ClassInfo* from, void* p, const ClassInfo* to);

// The class whose class table is at idx, or null when the value is not a class table.
const ClassInfo* ClassOfTable(lua_State* L, int idx);

// Pushes the object (reusing its userdata if it is already in Lua); ptr must not be null. A
// handle to an object that is no longer alive is pushed as nil.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> owner,
             std::weak_ptr<void> watch, BoxKind kind);

// Pushes a new userdata for the object without looking it up in or adding it to the cache: for
// an object made for this push alone (a value the script owns), which nothing else can push.
void PushNewBox(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> owner,
                std::weak_ptr<void> watch, BoxKind kind);

// Builds the class's metatable and class table if that has not happened yet.
void EnsureBuilt(lua_State* L, const ClassInfo* cls);

}  // namespace luabind
