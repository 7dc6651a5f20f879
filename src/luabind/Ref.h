#pragma once
// Host references to Lua values. A Ref keeps its value in the registry; copies share one slot.
// Dropping the last copy (on any thread) does not touch Lua: the slot is queued and freed by
// State::Tick() on the main thread. A Ref that outlives its state is empty and harmless.
// Table adds field access; its operations run protected, so a failing metamethod becomes a
// luabind::Error instead of unwinding through the host.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <lua.hpp>

#include "luabind/Core.h"
#include "luabind/Error.h"
#include "luabind/Guard.h"
#include "luabind/Stack.h"

namespace luabind {

struct RefCell {
  std::shared_ptr<Core> core;
  int ref;
  RefCell(std::shared_ptr<Core> c, int r) : core(std::move(c)), ref(r) {}
  RefCell(const RefCell&) = delete;
  RefCell& operator=(const RefCell&) = delete;
  ~RefCell();
};

class Ref {
 public:
  Ref() = default;
  // Takes a reference to the value at idx (nil gives an empty Ref); main thread only.
  Ref(lua_State* L, int idx);

  bool IsNil() const { return !cell_; }
  // The state the value lives in; null when empty or when that state is closed.
  lua_State* State() const { return cell_ ? cell_->core->L : nullptr; }
  // Pushes the value (nil when empty) onto L, which must belong to the same state.
  void Push(lua_State* L) const;

  // The value converted to T; throws luabind::Error when it does not fit.
  template <class T>
  T As() const;
  template <class T>
  bool Is() const;

 protected:
  lua_State* Checked() const;
  std::shared_ptr<RefCell> cell_;
};

class Table : public Ref {
 public:
  Table() = default;
  Table(lua_State* L, int idx);
  static Table New(lua_State* L);
  static Table Globals(lua_State* L);

  // Reads with metamethods (a table whose metatable's __index falls back elsewhere reads through).
  template <class T>
  T Get(std::string_view key) const;
  template <class T>
  void Set(std::string_view key, const T& value) const;
  void SetMetatable(const Table& meta) const;
  Table Metatable() const;

 private:
  // Runs t[key] / t[key] = v protected: expects table, key (and value) on top of the stack.
  void ProtectedGet(lua_State* L) const;
  void ProtectedSet(lua_State* L) const;
};

// Converts the value at idx or throws luabind::Error with `what` in the message.
template <class T>
T ConvertOrThrow(lua_State* L, int idx, std::string_view what) {
  if (!Stack<T>::Is(L, idx))
    throw Error(std::string(what) + ": wrong kind of value (" + luaL_typename(L, idx) + ")", "");
  return Stack<T>::Get(L, idx);
}

template <class T>
T Ref::As() const {
  lua_State* L = Checked();
  StackGuard guard(L);
  Push(L);
  struct Pop {
    lua_State* L;
    ~Pop() { lua_pop(L, 1); }
  } pop{L};
  return ConvertOrThrow<T>(L, -1, "value");
}

template <class T>
bool Ref::Is() const {
  lua_State* L = State();
  if (!L) return false;
  StackGuard guard(L);
  Push(L);
  bool fits = Stack<T>::Is(L, -1);
  lua_pop(L, 1);
  return fits;
}

template <class T>
T Table::Get(std::string_view key) const {
  lua_State* L = Checked();
  StackGuard guard(L);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  ProtectedGet(L);
  struct Pop {
    lua_State* L;
    ~Pop() { lua_pop(L, 1); }
  } pop{L};
  return ConvertOrThrow<T>(L, -1, "field '" + std::string(key) + "'");
}

template <class T>
void Table::Set(std::string_view key, const T& value) const {
  lua_State* L = Checked();
  StackGuard guard(L);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  Stack<std::decay_t<const T>>::Push(L, value);
  ProtectedSet(L);
}

template <>
struct Stack<Ref> {
  static bool Is(lua_State*, int) { return true; }
  static Ref Get(lua_State* L, int i) { return Ref(L, i); }
  static void Push(lua_State* L, const Ref& r) { r.Push(L); }
};

template <>
struct Stack<Table> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static Table Get(lua_State* L, int i) {
    if (!Is(L, i)) throw ArgumentError(i, "table");
    return Table(L, i);
  }
  static void Push(lua_State* L, const Table& t) { t.Push(L); }
};

}  // namespace luabind
