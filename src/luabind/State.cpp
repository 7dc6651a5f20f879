// The state: Lua setup with its sandbox (text-only chunk loaders, no file or native-library
// searchers), the CS tree, registration records, chunks, module searchers and the per-frame
// housekeeping.

#include "luabind/State.h"

#include <atomic>
#include <cstdio>

#include "luabind/Trampoline.h"

namespace luabind {

// Ids are handed out densely from 0, which is what lets State use them as indexes into
// classByType_ and enumByType_. Both kinds of type draw on the one counter, so each vector has
// null gaps where an id went to something else, and lookups must test the slot as well as the
// size.
TypeId NextTypeId() {
  static std::atomic<TypeId> next{0};
  return next++;
}

void Core::Report(const std::string& message) const {
  if (onError)
    onError(message);
  else
    std::fprintf(stderr, "Lua error: %s\n", message.c_str());
}

// State::From reads the pointer that the constructor put in the state's extra space. Lua copies
// that space from the main thread into each new coroutine, so any coroutine's L leads to the same
// State.
const ClassInfo* FindClass(lua_State* L, TypeId type) {
  return State::From(L).FindClass(type);
}
const ClassInfo& ClassSlot(lua_State* L, TypeId type) {
  return State::From(L).ClassSlot(type);
}
const EnumInfo* FindEnum(lua_State* L, TypeId type) {
  return State::From(L).FindEnum(type);
}
const std::shared_ptr<Core>& CoreOf(lua_State* L) {
  return State::From(L).CoreShared();
}

// lua_tostring gives null for a table, nil or boolean, and building a std::string from null is
// undefined, so anything but a string is described by its type name instead.
std::string ErrorText(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) return lua_tostring(L, idx);
  return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
}

// Runs as the message handler of lua_pcall, before the stack unwinds, because the failing frames
// are gone once lua_pcall returns. Only the message can be returned, so the traceback travels
// separately through TracebackSlot, where RunChunk and LastTraceback pick it up.
int MessageHandler(lua_State* L) {
  // An error object with __tostring is replaced by its text. When __tostring yields something
  // other than a string, the original object stays in slot 1 and the extra value is cut off by
  // lua_settop below.
  if (lua_type(L, 1) != LUA_TSTRING && luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
    lua_replace(L, 1);
  luaL_traceback(L, L, nullptr, 1);
  State::From(L).TracebackSlot() = lua_tostring(L, -1);
  lua_settop(L, 1);
  return 1;
}

// The reference is to the State's single slot, so the next run of MessageHandler overwrites the
// text; copy it to keep it.
const std::string& LastTraceback(lua_State* L) {
  return State::From(L).TracebackSlot();
}

namespace {

using detail::Guarded;
using detail::MemberKind;
using detail::PushError;
using detail::PushPending;

// __index of CS and of namespace tables: (table, key); upvalue: the table's full name.
int NamespaceIndex(lua_State* L) {
  // Tested before lua_tostring, which would turn a number key into a string in place; other keys
  // simply read as nil.
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  static const std::string kName = "CS";
  std::string full = lua_tostring(L, lua_upvalueindex(1));
  // CS itself has the empty name, so "Net" is looked up as "Net" and not ".Net"; inside that table
  // "NetManager" becomes "Net.NetManager".
  if (!full.empty()) full += '.';
  full += lua_tostring(L, 2);
  return State::IndexByName(L, kName, full);
}

// Leaves one empty table on the stack whose metatable knows its full name through the closure's
// upvalue. Fields appear in it only as IndexByName stores them.
void PushNamespace(lua_State* L, const std::string& full) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, full.c_str());
  lua_pushcclosure(L, Raising<NamespaceIndex>, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
}

// (enum table, value): the value from a number or a value name.
int EnumCall(lua_State* L) {
  // A bare pointer is enough here: the EnumInfo is held by a unique_ptr in enums_, so its address
  // stays the same until the State is destroyed.
  const auto* en = static_cast<const EnumInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_Integer v;
  if (!EnumValue(L, 2, en, v))
    return PushError(L, "invalid value for %s: %s", en->fullName.c_str(), luaL_tolstring(L, 2, nullptr));
  lua_pushinteger(L, v);
  return 1;
}

// Copies the values as they stand at this moment into a plain table. PushName calls this only
// while tableRef is LUA_NOREF; luaL_ref then pops the table and records its slot, so later lookups
// share one table.
void BuildEnum(lua_State* L, const EnumInfo* en) {
  lua_createtable(L, 0, static_cast<int>(en->values.size()));
  for (const auto& [name, value] : en->values) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name.c_str());
  }
  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, const_cast<EnumInfo*>(en));
  lua_pushcclosure(L, Raising<EnumCall>, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  en->tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Lets require "CS" return the table that the global holds when require runs.
int OpenCS(lua_State* L) {
  lua_getglobal(L, "CS");
  return 1;
}

// A package.searchers entry; upvalues: the ModuleLoader, and whether it may give compiled chunks.
int Searcher(lua_State* L) {
  // Raises by longjmp on a bad argument, so it has to come before any C++ object with a destructor
  // exists in this frame.
  const char* requested = luaL_checkstring(L, 1);
  const auto* loader = static_cast<const ModuleLoader*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* mode = lua_toboolean(L, lua_upvalueindex(2)) ? "bt" : "t";
  static const std::string kName = "require";
  const int n = Guarded(L, kName, MemberKind::Function, [&] {
    // A copy, since the loader may rewrite it: the error texts need both the requested name and
    // the rewritten one.
    std::string name = requested;
    std::optional<std::string> chunk = (*loader)(name);
    if (!chunk) {
      const std::string note =
          "\n\tno module '" + std::string(requested) + "' in the host loader ('" + name + "')";
      // A string returned by a searcher is not an error: require collects it and adds it to its
      // message if no other searcher finds the module.
      lua_pushlstring(L, note.data(), note.size());
      return 1;
    }
    // The "@" marks the name as a source name, so Lua reports errors as "name:line:". A chunk that
    // was found but does not load throws, which stops require instead of letting it try the next
    // searcher.
    if (luaL_loadbufferx(L, chunk->data(), chunk->size(), ("@" + name).c_str(), mode) != LUA_OK)
      throw std::runtime_error("error loading module '" + std::string(requested) +
                               "': " + lua_tostring(L, -1));
    // The second result goes to the chunk as its second argument when require runs it, after the
    // module name.
    lua_pushlstring(L, name.data(), name.size());
    return 2;
  });
  return n < 0 ? PushPending(L) : n;
}

// The chunk loaders of the base library, refusing precompiled chunks: Lua does not verify
// bytecode, and a crafted chunk can corrupt memory. Each has the original as upvalue 1.
// load(chunk [, chunkname [, mode [, env]]]) and loadfile([filename [, mode [, env]]]) run
// the original with the given mode less "b" (no mode: "t"), so that "b" alone refuses text as
// it does in Lua, and refuses compiled chunks too; a given env stays given.
int CallWithTextMode(lua_State* L, int modeArg) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  // Missing arguments before the mode are filled with nil so that the mode lands in its own
  // position: load(s) becomes original(s, nil, "t").
  for (int i = 1; i < modeArg; ++i) i <= n ? lua_pushvalue(L, i) : lua_pushnil(L);
  if (modeArg > n || lua_isnil(L, modeArg)) {
    lua_pushliteral(L, "t");
  } else if (lua_type(L, modeArg) == LUA_TSTRING) {
    std::string mode = lua_tostring(L, modeArg);
    // "bt" becomes "t", and "b" becomes an empty mode, which matches neither kind of chunk.
    std::erase(mode, 'b');
    lua_pushlstring(L, mode.data(), mode.size());
  } else {
    lua_pushvalue(L, modeArg);  // not a mode: the original says so
  }
  int args = modeArg;
  // The env is passed only if the caller gave one, even a nil one, because Lua tells an absent env
  // from a nil env: the latter really sets the chunk's _ENV to nil.
  if (n > modeArg) {
    lua_pushvalue(L, modeArg + 1);
    ++args;
  }
  lua_call(L, args, LUA_MULTRET);
  // lua_call consumed the function and its arguments, so whatever lies above the n original
  // arguments is its results, including nil plus a message on a failed load.
  return lua_gettop(L) - n;
}

int TextOnlyLoad(lua_State* L) {
  return CallWithTextMode(L, 3);
}

int TextOnlyLoadfile(lua_State* L) {
  return CallWithTextMode(L, 2);
}

// dofile([filename]): loads as text, then runs it, passing its results on.
int TextOnlyDofile(lua_State* L) {
  const char* file = luaL_optstring(L, 1, nullptr);
  // Fixes the stack at exactly one slot, present or not, so that the count of results at the end
  // is the top less 1.
  lua_settop(L, 1);
  if (luaL_loadfilex(L, file, "t") != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// Keeps only the preload searcher and makes every chunk loader text-only; removes
// package.loadlib, which would load native code from any path.
void Sandbox(lua_State* L) {
  // Needs luaL_openlibs to have run already, since it rewraps globals and edits package tables
  // that the libraries create.
  StackGuard guard(L);
  const std::pair<const char*, lua_CFunction> loaders[] = {
      {"load", TextOnlyLoad}, {"loadfile", TextOnlyLoadfile}, {"dofile", TextOnlyDofile}};
  for (const auto& [name, wrapper] : loaders) {
    lua_getglobal(L, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  // Clears from the end down to index 2, so the list has no hole at any step and keeps the preload
  // searcher at 1. AddModuleLoader computes its positions from that.
  for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i > 1; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pop(L, 1);
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pop(L, 1);
}

}  // namespace

// The order matters: the extra space is set before anything can call From, the libraries are
// opened before Sandbox changes them, and CS exists before it is offered to require.
State::State() : core_(std::make_shared<Core>()) {
  L_ = luaL_newstate();
  if (!L_) throw std::runtime_error("cannot create a Lua state");
  core_->L = L_;
  *static_cast<State**>(lua_getextraspace(L_)) = this;
  luaL_openlibs(L_);
  Sandbox(L_);
  StackGuard guard(L_);

  // Weak values keep the cache from holding objects alive: an entry disappears once Lua has no
  // other reference to the userdata.
  lua_newtable(L_);  // object cache: address -> userdata, weak values
  lua_createtable(L_, 0, 1);
  lua_pushstring(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  cacheRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);

  PushNamespace(L_, "");
  lua_setglobal(L_, "CS");
  Preload("CS", OpenCS);
}

// CoreShared hands out shared ownership, so the Core may outlive the State; a null L marks the
// state as gone. The queued references need no luaL_unref because lua_close frees the whole
// registry. The lock ends before lua_close, which runs __gc metamethods, and the class records are
// members, so they still exist while those run.
State::~State() {
  {
    std::lock_guard lock(core_->droppedMutex);
    core_->L = nullptr;
    core_->dropped.clear();
  }
  lua_close(L_);
}

// For a type not registered yet this makes an unnamed placeholder, and repeated calls give the
// same one. Records sit behind unique_ptr, so references stay valid while classes_ grows.
// ForEachClass skips placeholders by their empty name.
ClassInfo& State::ClassSlot(TypeId type) {
  if (type < classByType_.size() && classByType_[type]) return const_cast<ClassInfo&>(*classByType_[type]);
  auto [slot, added] = declared_.try_emplace(type, nullptr);
  if (added) slot->second = classes_.emplace_back(std::make_unique<ClassInfo>()).get();
  return *slot->second;
}

// Registering the same type under the same name again returns the existing record; another name
// for the type, or a name already taken by a class or enum, throws before anything is changed.
ClassInfo& State::AddClass(TypeId type, const std::string& fullName) {
  if (type < classByType_.size() && classByType_[type]) {
    if (classByType_[type]->fullName != fullName)
      throw std::logic_error("C++ type already registered as " + classByType_[type]->fullName);
    return const_cast<ClassInfo&>(*classByType_[type]);
  }
  if (byName_.contains(fullName)) throw std::logic_error(fullName + " is already registered");
  // Takes over the placeholder if there is one, so pointers to it given out earlier now see the
  // registered class. Erasing the declared_ entry drops only the map's pointer, as classes_ owns
  // the record.
  ClassInfo& cls = ClassSlot(type);
  declared_.erase(type);
  cls.fullName = fullName;
  cls.constructors.fullName = fullName;
  // Ids may arrive out of order: with size 2, type 5 grows the vector to 6 and leaves slots 2 to 4
  // null.
  if (classByType_.size() <= type) classByType_.resize(type + 1);
  classByType_[type] = &cls;
  byName_[fullName].cls = &cls;
  AddNamespaces(fullName);
  return cls;
}

// Follows the rules of AddClass for repeats and clashes, but has no placeholders: an enum gets its
// record only here.
EnumInfo& State::AddEnum(TypeId type, const std::string& fullName) {
  if (type < enumByType_.size() && enumByType_[type]) {
    if (enumByType_[type]->fullName != fullName)
      throw std::logic_error("C++ type already registered as " + enumByType_[type]->fullName);
    return const_cast<EnumInfo&>(*enumByType_[type]);
  }
  if (byName_.contains(fullName)) throw std::logic_error(fullName + " is already registered");
  auto& en = *enums_.emplace_back(std::make_unique<EnumInfo>());
  en.fullName = fullName;
  if (enumByType_.size() <= type) enumByType_.resize(type + 1);
  enumByType_[type] = &en;
  byName_[fullName].en = &en;
  AddNamespaces(fullName);
  return en;
}

void State::AddNamespaces(const std::string& fullName) {
  // Adds each proper prefix: "A.B.C" gives "A" and "A.B", while a name without a dot adds nothing.
  for (size_t dot = fullName.find('.'); dot != std::string::npos; dot = fullName.find('.', dot + 1))
    namespaces_.insert(fullName.substr(0, dot));
}

int State::IndexByName(lua_State* L, const std::string& context, const std::string& full) {
  const int n = Guarded(L, context, MemberKind::Function, [&] {
    From(L).PushName(full);
    return 1;
  });
  if (n < 0) return PushPending(L);
  // A nil result is not kept, so a name registered later is still found on the next read. The raw
  // set bypasses metamethods.
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
  }
  return 1;
}

// Null both for an unknown name and for the name of an enum, whose entry has no cls.
const ClassInfo* State::FindClassByName(std::string_view full) const {
  auto it = byName_.find(full);
  return it == byName_.end() ? nullptr : it->second.cls;
}

void State::PushName(const std::string& full) {
  StackGuard guard(L_, 1);
  // Registered names are tried before namespaces, so if "A" is a class and "A.B" is registered
  // too, "A" gives the class table.
  if (auto it = byName_.find(full); it != byName_.end()) {
    if (const ClassInfo* cls = it->second.cls) {
      EnsureBuilt(L_, cls);
      lua_rawgeti(L_, LUA_REGISTRYINDEX, cls->tableRef);
    } else {
      if (it->second.en->tableRef == LUA_NOREF) BuildEnum(L_, it->second.en);
      lua_rawgeti(L_, LUA_REGISTRYINDEX, it->second.en->tableRef);
    }
  } else if (namespaces_.contains(full)) {
    PushNamespace(L_, full);
  } else {
    lua_pushnil(L_);
  }
}

void State::RunChunk(std::string_view code, const std::string& chunkName, const Table* env, int nresults) {
  const int base = lua_gettop(L_);
  // Placed below the chunk so that its index, base + 1, stays valid for lua_pcall while the chunk
  // runs.
  lua_pushcfunction(L_, MessageHandler);
  if (luaL_loadbufferx(L_, code.data(), code.size(), ("@" + chunkName).c_str(), "t") != LUA_OK) {
    std::string message = ErrorText(L_, -1);
    // Restores the entry height before throwing, which the StackGuard in Run checks during
    // unwinding too. A syntax error has no traceback, as nothing ran.
    lua_settop(L_, base);
    throw Error(message, "");
  }
  if (env) {
    env->Push(L_);
    // The first upvalue of a loaded main chunk is its _ENV. lua_setupvalue pops the value only on
    // success, hence the pop on failure.
    if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);
  }
  if (lua_pcall(L_, 0, nresults, base + 1) != LUA_OK) {
    std::string message = ErrorText(L_, -1);
    lua_settop(L_, base);
    throw Error(message, traceback_);
  }
  // Takes the handler out from under the results, leaving exactly nresults values above base.
  lua_remove(L_, base + 1);
}

void State::Preload(const char* name, lua_CFunction open) {
  StackGuard guard(L_);
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L_, open);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
}

void State::AddModuleLoader(ModuleLoader loader, Chunks accepted) {
  StackGuard guard(L_);
  // The closure below keeps a raw pointer to the loader, so it is stored behind unique_ptr: growth
  // of loaders_ then never moves it.
  const auto* stored = loaders_.emplace_back(std::make_unique<ModuleLoader>(std::move(loader))).get();
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "searchers");
  // After the preload searcher and the loaders added before this one.
  const auto at = static_cast<lua_Integer>(1 + loaders_.size());
  // Moves entries up from the last one so that none is overwritten. The first loader goes to 2 and
  // the second to 3; on the list as Sandbox left it there is nothing to move.
  for (auto i = static_cast<lua_Integer>(lua_rawlen(L_, -1)); i >= at; --i) {
    lua_rawgeti(L_, -1, i);
    lua_rawseti(L_, -2, i + 1);
  }
  lua_pushlightuserdata(L_, const_cast<ModuleLoader*>(stored));
  lua_pushboolean(L_, accepted == Chunks::SourceOrCompiled);
  lua_pushcclosure(L_, Raising<Searcher>, 2);
  lua_rawseti(L_, -2, at);
  lua_pop(L_, 2);
}

// References still waiting in the dropped queue keep their values alive, so run Tick first if
// those are to be collected as well.
void State::Collect() {
  lua_gc(L_, LUA_GCCOLLECT);
}

// Level 0 is the function now running, and lua_getstack returns 0 when there is none.
bool State::InCall() const {
  lua_Debug ar;
  return lua_getstack(L_, 0, &ar) != 0;
}

// The queue is swapped out under the lock and the slots are freed after it, so other threads wait
// only for the swap. References dropped meanwhile are handled by the next call.
void State::Tick() {
  std::vector<int> dropped;
  {
    std::lock_guard lock(core_->droppedMutex);
    dropped.swap(core_->dropped);
  }
  for (int ref : dropped) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
}

}  // namespace luabind
