// Host objects in Lua: the trampolines of bound members, the lazily built class tables and
// metatables, the object cache, host functions as Lua functions, enumeration values.

#include "luabind/Object.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "luabind/Callback.h"
#include "luabind/Guard.h"
#include "luabind/State.h"
#include "luabind/Trampoline.h"

namespace luabind {

namespace detail {

// The message is kept in thread storage, not in a local of the trampoline, so that no std::string
// with a pending destructor is on the stack when Lua raises the error and jumps over the frames.
std::string& PendingError() {
  thread_local std::string message;
  return message;
}

namespace {

// An index past the top gives "no value" here, which is how a missing argument shows in the
// message.
std::string KindOf(lua_State* L, int idx) {
  if (const Box* box = ToBox(L, idx)) return box->cls->fullName;
  return luaL_typename(L, idx);
}

}  // namespace

std::string ArgumentMessage(lua_State* L, const ArgumentError& e, const std::string& member,
                            MemberKind kind) {
  const std::string got = "(" + e.Expected() + " expected, got " + KindOf(L, e.Index()) + ")";
  if (kind == MemberKind::Property) return "bad value for '" + member + "' " + got;
  if (kind == MemberKind::Method && e.Index() == 1) return "bad self for '" + member + "' " + got;
  // Self takes stack index 1 of a method, so index 3 is reported as argument #2; for a function
  // index 3 stays #3.
  const int n = kind == MemberKind::Method ? e.Index() - 1 : e.Index();
  return "bad argument #" + std::to_string(n) + " to '" + member + "' " + got;
}

int PushPending(lua_State* L) {
  return PushRaise(L, PendingError());
}

// The format goes to lua_pushvfstring, which knows only a few conversions, such as %s, %d and %p,
// and no widths or precisions.
int PushError(lua_State* L, const char* format, ...) {
  va_list args;
  va_start(args, format);
  luaL_where(L, 1);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 2);
  return kRaise;
}

}  // namespace detail

using detail::Guarded;
using detail::MemberKind;
using detail::PushError;
using detail::PushPending;

namespace {

// Functions with several forms and constructors: even a lone constructor's form is matched first.
int Dispatch(lua_State* L, const MethodInfo& m, int first, const char* suffix) {
  // This is the index of the last argument, not a count from first; Match does the subtraction.
  const int nargs = lua_gettop(L);
  // The first form that matches wins, so a form with broad parameter tests hides a narrower one
  // that follows it.
  for (const auto& form : m.forms)
    if (form->Match(L, first, nargs)) return form->Call(L, first);
  throw std::runtime_error("invalid arguments to " + m.fullName + suffix);
}

int CallMethod(lua_State* L) {
  const auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int n = Guarded(L, m->fullName, m->instance ? MemberKind::Method : MemberKind::Function,
                        [&] { return Dispatch(L, *m, 1, "!"); });
  return n < 0 ? PushPending(L) : n;
}

// A bound function as a closure over its MethodInfo. Members are all registered before the
// class is built, so a function with one form keeps it: its closure calls that form directly.
void PushMethod(lua_State* L, const MethodInfo& m) {
  lua_pushlightuserdata(L, const_cast<MethodInfo*>(&m));
  // The direct route skips Match: surplus arguments are ignored, and a wrong one is reported by
  // its position instead of as "invalid arguments". The closure keeps a bare pointer to m, which
  // must therefore stay at its address while Lua can call it.
  lua_pushcclosure(L, m.forms.size() == 1 ? m.forms.front()->Direct() : Raising<CallMethod>, 1);
}

// __call of a class table: (class, args...).
int CallConstructor(lua_State* L) {
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int n = Guarded(L, cls->fullName, MemberKind::Function,
                        [&] { return Dispatch(L, cls->constructors, 2, " constructor!"); });
  return n < 0 ? PushPending(L) : n;
}

// Light userdata marks a property record among the closures. It carries no type of its own, so P
// must fit the table that was read: PropertyInfo for members, StaticPropertyInfo for statics.
template <class P>
const P* PropertyAt(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TLIGHTUSERDATA ? static_cast<const P*>(lua_touserdata(L, idx)) : nullptr;
}

// The object as the property's declaring class; `keep` holds an engine-owned one during the access.
void* Self(const Box* box, const PropertyInfo& p, std::shared_ptr<void>& keep) {
  // The magic comes first, because after BoxGc the other fields belong to a destroyed Box.
  if (box->magic != Box::kMagic) throw std::runtime_error("attempt to use a collected " + p.owner->fullName);
  // The lock must precede IsAlive, which is given the raw pointer: once the owner is gone, that
  // pointer may dangle. The lock stays in keep, so the object cannot lose its last owner halfway
  // through the access.
  if (box->kind == BoxKind::Handle && (!(keep = box->watch.lock()) || !box->cls->IsAlive(box->ptr)))
    throw std::runtime_error("attempt to use a destroyed " + box->cls->fullName);
  return CastBox(box, p.owner);
}

// The type is tested first because lua_tostring would turn a number key into a string in place.
const char* KeyName(lua_State* L) {
  return lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
}

// A read of key (index 2) that `cls` does not have, made by the function at level 1.
void WarnMissing(lua_State* L, const ClassInfo* cls) {
  const Core& core = *CoreOf(L);
  if (lua_type(L, 2) != LUA_TSTRING || !core.warnMissing || !core.warnMissing()) return;
  const char* key = lua_tostring(L, 2);
  // The set remembers names already reported, so a read repeated in a loop warns once per class
  // and name.
  if (!cls->missingWarned.emplace(key).second) return;
  luaL_where(L, 1);
  // Copied before the pop, since Lua may collect the string once it is off the stack.
  std::string message = lua_tostring(L, -1);
  lua_pop(L, 1);
  core.writeWarning(message + cls->fullName + " has no member '" + key + "'");
}

// __index of the members table of a class without properties: (members, key); upvalue: class.
int MissingMember(lua_State* L) {
  WarnMissing(L, static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1))));
  return 0;
}

// __index of objects of classes with properties: (object, key); upvalue: the members table
// (method closures and property records). Only the VM calls it, as the metatable is hidden
// behind __metatable, so index 1 holds a box of the class or of a derived one.
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // Inherited members were copied into this one table, so a single raw lookup is enough. Nil warns
  // and is returned as nil, a closure is returned as it is, and light userdata goes on to the
  // getter.
  const int found = lua_rawget(L, lua_upvalueindex(1));
  const auto* box = static_cast<const Box*>(lua_touserdata(L, 1));
  if (found == LUA_TNIL) WarnMissing(L, box->cls);
  if (found != LUA_TLIGHTUSERDATA) return 1;
  const auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
  const int n = Guarded(L, p->fullName, MemberKind::Property, [&] {
    std::shared_ptr<void> keep;
    return p->accessor->Get(L, Self(box, *p, keep));
  });
  return n < 0 ? PushPending(L) : n;
}

// __newindex of objects: (object, key, value); upvalues: members table, class.
int InstanceNewIndex(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const auto* p = PropertyAt<PropertyInfo>(L, -1);
  // A method name also ends here with p null, so assigning to it reports "has no field"; "is
  // read-only" is left for properties without a setter.
  if (!p || !p->accessor->CanSet()) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    return p ? PushError(L, "%s is read-only", p->fullName.c_str())
             : PushError(L, "%s has no field '%s'", cls->fullName.c_str(), KeyName(L));
  }
  const auto* box = static_cast<const Box*>(lua_touserdata(L, 1));
  const int n = Guarded(L, p->fullName, MemberKind::Property, [&] {
    std::shared_ptr<void> keep;
    p->accessor->Set(L, Self(box, *p, keep), 3);
    return 0;
  });
  return n < 0 ? PushPending(L) : 0;
}

// __index of class tables: (class table, key); upvalues: static properties, class.
int StaticIndex(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (const auto* p = PropertyAt<StaticPropertyInfo>(L, -1)) {
    // The getter reads its parameters from index 1, so the class table and key must go first. p
    // points to the host's record, not into the stack, and survives this.
    lua_settop(L, 0);
    const int n = Guarded(L, p->fullName, MemberKind::Property, [&] { return p->get->Call(L, 1); });
    return n < 0 ? PushPending(L) : n;
  }
  if (lua_type(L, 2) != LUA_TSTRING) return 1;
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  // A nested class: Outer.Inner.
  const int n = State::IndexByName(L, cls->fullName, cls->fullName + "." + lua_tostring(L, 2));
  if (n == 1 && lua_isnil(L, -1)) WarnMissing(L, cls);
  return n;
}

// __newindex of class tables: (class table, key, value); upvalues: static properties, class.
int StaticNewIndex(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const auto* p = PropertyAt<StaticPropertyInfo>(L, -1);
  if (!p || !p->set) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    return p ? PushError(L, "%s is read-only", p->fullName.c_str())
             : PushError(L, "%s has no static field '%s'", cls->fullName.c_str(), KeyName(L));
  }
  // Drops the looked-up record so that the value is the last argument: for C.x = 5 the setter
  // finds 5 at index 3 and nothing after it.
  lua_settop(L, 3);
  const int n = Guarded(L, p->fullName, MemberKind::Property, [&] { return p->set->Call(L, 3); });
  return n < 0 ? PushPending(L) : 0;
}

// Lua frees the memory itself, so only the destructor is run, which releases owner and watch. The
// cleared magic lets Self recognise a collected box that another finalizer can still reach.
int BoxGc(lua_State* L) {
  if (Box* box = ToBox(L, 1)) {
    box->~Box();
    box->magic = 0;
  }
  return 0;
}

int BoxEq(lua_State* L) {
  const Box* a = ToBox(L, 1);
  const Box* b = ToBox(L, 2);
  bool same = a && b && a->ptr == b->ptr;
  // Equal addresses have already settled the matter, even for dead objects. The class's own equals
  // looks into both, so it needs the same class and two live objects.
  if (!same && a && b && a->cls == b->cls && a->cls->equals && a->Alive() && b->Alive())
    same = a->cls->equals(a->ptr, b->ptr);
  lua_pushboolean(L, same);
  return 1;
}

int BoxToString(lua_State* L) {
  const Box* box = ToBox(L, 1);
  if (!box) return PushError(L, "not a host object");
  if (!box->Alive()) {
    lua_pushfstring(L, "%s (destroyed)", box->cls->fullName.c_str());
    return 1;
  }
  const void* self = box->ptr;
  if (const ClassInfo* c = box->cls->FindUp(&ClassInfo::describe, self)) {
    const std::string text = box->cls->fullName + "(" + c->describe(self) + ")";
    lua_pushlstring(L, text.data(), text.size());
  } else {
    lua_pushfstring(L, "%s: %p", box->cls->fullName.c_str(), box->ptr);
  }
  return 1;
}

// Expects the upvalues on top and the table to fill directly below them; both calls together leave
// just the table.
void SetFunction(lua_State* L, const char* name, lua_CFunction fn, int upvalues) {
  lua_pushcclosure(L, fn, upvalues);
  lua_setfield(L, -2, name);
}

void Build(lua_State* L, const ClassInfo* cls) {
  // A base can have a slot before it is registered, and an empty name gives that away. Throwing
  // here comes before anything is pushed.
  if (cls->base && cls->base->fullName.empty())
    throw std::logic_error(cls->fullName + " extends a class that is not registered");
  StackGuard guard(L);
  if (cls->base) EnsureBuilt(L, cls->base);

  // Members: the base's first, so that the class's own replace them.
  lua_newtable(L);
  const int members = lua_gettop(L);
  if (cls->base) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->base->metatableRef);
    // The base keeps its members either as upvalue 1 of InstanceIndex or as a plain __index table.
    // Both branches push one value, so three are popped after the copy: metatable, __index and
    // members.
    if (lua_getfield(L, -1, "__index") == LUA_TFUNCTION)
      lua_getupvalue(L, -1, 1);
    else
      lua_pushvalue(L, -1);
    const int inherited = lua_gettop(L);
    for (lua_pushnil(L); lua_next(L, inherited);) {
      // lua_next needs the key again for its next step. Key, value becomes key, key, value, and
      // rawset uses up the upper two.
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, members);
    }
    lua_pop(L, 3);
  }
  for (const auto& [name, m] : cls->methods) {
    PushMethod(L, m);
    lua_setfield(L, members, name.c_str());
  }
  for (const auto& [name, p] : cls->properties) {
    lua_pushlightuserdata(L, const_cast<PropertyInfo*>(&p));
    lua_setfield(L, members, name.c_str());
  }

  lua_newtable(L);  // the metatable of objects
  lua_pushvalue(L, members);
  // A table with property records needs the function: a plain table lookup would hand the script
  // the light userdata itself.
  if (cls->HasProperties()) {
    SetFunction(L, "__index", Raising<InstanceIndex>, 1);
  } else {
    // Methods only: the VM looks them up without a call, and calls MissingMember on a miss.
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    // Registered without Raising because it does not return kRaise.
    SetFunction(L, "__index", MissingMember, 1);
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, "__index");
  }
  lua_pushvalue(L, members);
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  SetFunction(L, "__newindex", Raising<InstanceNewIndex>, 2);
  // Must be in the metatable before any box gets it, as Lua marks an object for finalization only
  // if __gc is present when the metatable is set.
  SetFunction(L, "__gc", BoxGc, 0);
  SetFunction(L, "__eq", BoxEq, 0);
  SetFunction(L, "__tostring", Raising<BoxToString>, 0);
  for (const ClassInfo* c = cls; c; c = c->base)  // the class's own operators before its bases'
    for (const auto& [name, m] : c->operators) {
      // Names set above count as taken too, so an operator registered as __eq or __tostring does
      // not replace the built-in one.
      const bool taken = lua_getfield(L, -1, name.c_str()) != LUA_TNIL;
      lua_pop(L, 1);
      if (taken) continue;
      PushMethod(L, m);
      lua_setfield(L, -2, name.c_str());
    }
  lua_pushstring(L, cls->fullName.c_str());
  lua_setfield(L, -2, "__name");
  lua_pushstring(L, cls->fullName.c_str());
  lua_setfield(L, -2, "__metatable");
  // Storing the reference is also what marks the class as built for EnsureBuilt.
  cls->metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);  // members

  lua_newtable(L);  // the class table: static methods as plain fields
  for (const ClassInfo* c = cls; c; c = c->base)
    for (const auto& [name, f] : c->classFunctions) {
      if (lua_getfield(L, -1, name.c_str()) == LUA_TNIL) {
        // The upvalue is cls and not c, so a class function inherited from a base acts for the
        // class being built.
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
        lua_pushcclosure(L, f, 1);
        lua_setfield(L, -3, name.c_str());
      }
      lua_pop(L, 1);
    }
  for (const auto& [name, m] : cls->staticMethods) {
    PushMethod(L, m);
    lua_setfield(L, -2, name.c_str());
  }
  lua_newtable(L);  // its metatable: static properties, nested classes, construction
  lua_newtable(L);
  // Static properties stay out of the class table itself: a key present there would be read and
  // written directly, without calling __index or __newindex.
  for (const auto& [name, p] : cls->staticProperties) {
    lua_pushlightuserdata(L, const_cast<StaticPropertyInfo*>(&p));
    lua_setfield(L, -2, name.c_str());
  }
  const int statics = lua_gettop(L);
  lua_pushvalue(L, statics);
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_pushcclosure(L, Raising<StaticIndex>, 2);
  lua_setfield(L, statics - 1, "__index");
  lua_pushvalue(L, statics);
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_pushcclosure(L, Raising<StaticNewIndex>, 2);
  lua_setfield(L, statics - 1, "__newindex");
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_pushcclosure(L, Raising<CallConstructor>, 1);
  lua_setfield(L, statics - 1, "__call");
  lua_pop(L, 1);
  lua_setmetatable(L, -2);
  cls->tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

struct FormBox {
  Form* form;
};

int HostFunctionCall(lua_State* L) {
  const auto* box = static_cast<const FormBox*>(lua_touserdata(L, lua_upvalueindex(1)));
  static const std::string kName = "host function";
  const int n = Guarded(L, kName, MemberKind::Function, [&] { return box->form->Call(L, 1); });
  return n < 0 ? PushPending(L) : n;
}

// The userdata owns the form released into it by PushHostFunction, and this is where it is
// deleted.
int FormBoxGc(lua_State* L) {
  auto* box = static_cast<FormBox*>(lua_touserdata(L, 1));
  delete box->form;
  box->form = nullptr;
  return 0;
}

}  // namespace

const ClassInfo* ClassOfTable(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  const ClassInfo* cls = nullptr;
  lua_pushliteral(L, "__call");
  // The address of the __call function identifies a class table, and its upvalue 1 is the class. A
  // table with some other metatable gives null.
  if (lua_rawget(L, -2) == LUA_TFUNCTION && lua_tocfunction(L, -1) == Raising<CallConstructor>) {
    lua_getupvalue(L, -1, 1);
    cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  return cls;
}

// Climbs from `to` up to `from`, then applies fromBase on the way back. For C over B over A, an A
// pointer is cast to B and then to C. Null means that `from` is no base of `to`, or that a step
// gave null.
void* CastDown(const ClassInfo* from, void* p, const ClassInfo* to) {
  if (to == from) return p;
  if (!to->base || !to->fromBase) return nullptr;
  void* q = CastDown(from, p, to->base);
  return q ? to->fromBase(q) : nullptr;
}

void EnsureBuilt(lua_State* L, const ClassInfo* cls) {
  if (cls->metatableRef == LUA_NOREF) Build(L, cls);
}

void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> owner,
             std::weak_ptr<void> watch, BoxKind kind) {
  StackGuard guard(L, 1);
  if (kind == BoxKind::Handle && !cls->IsAlive(ptr)) return lua_pushnil(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, State::From(L).CacheRef());
  if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
    const Box* cached = ToBox(L, -1);
    // The cache is keyed by address alone, so an entry may belong to a dead object whose memory
    // was reused, or may show the object as a base class. Such a box is replaced in the cache by a
    // new one of the requested class.
    if (cached && cached->Alive() && cached->cls->DerivesFrom(cls)) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  PushNewBox(L, cls, ptr, std::move(owner), std::move(watch), kind);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, ptr);
  lua_remove(L, -2);
}

void PushNewBox(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> owner,
                std::weak_ptr<void> watch, BoxKind kind) {
  EnsureBuilt(L, cls);
  void* memory = lua_newuserdatauv(L, sizeof(Box), 0);
  // Constructed before the metatable is set, so __gc cannot run on raw memory.
  new (memory) Box{Box::kMagic, cls, ptr, std::move(owner), std::move(watch), kind};
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
}

void PushHostFunction(lua_State* L, std::unique_ptr<Form> form) {
  StackGuard guard(L, 1);
  auto* box = static_cast<FormBox*>(lua_newuserdatauv(L, sizeof(FormBox), 0));
  box->form = form.release();
  // True only the first time in a state; the metatable is pushed either way.
  if (luaL_newmetatable(L, "luabind.HostFunction")) {
    lua_pushcfunction(L, FormBoxGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, Raising<HostFunctionCall>, 1);
}

// The form still belongs to the Lua function, so the pointer is good only while that function is
// kept alive.
const Form* HostFunctionForm(lua_State* L, int idx) {
  if (lua_tocfunction(L, idx) != Raising<HostFunctionCall>) return nullptr;
  lua_getupvalue(L, idx, 1);
  const Form* form = static_cast<const FormBox*>(lua_touserdata(L, -1))->form;
  lua_pop(L, 1);
  return form;
}

bool EnumValue(lua_State* L, int i, const EnumInfo* en, lua_Integer& out) {
  if (lua_type(L, i) == LUA_TNUMBER) {
    int ok = 0;
    // 2.0 is accepted as 2, while 2.5 fails and still overwrites out. Strings do not come this
    // way, so "2" is looked up as a name and not read as a number.
    out = lua_tointegerx(L, i, &ok);
    return ok;
  }
  if (lua_type(L, i) == LUA_TSTRING && en) {
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    if (const lua_Integer* v = en->Find({s, n})) {
      out = *v;
      return true;
    }
  }
  return false;
}

}  // namespace luabind
