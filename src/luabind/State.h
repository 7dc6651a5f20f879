#pragma once
// The binding layer between the host and Lua 5.4: a State owns a lua_State, exposes
// registered host classes and enumerations under the global "CS" by full name, runs chunks,
// and turns Lua functions into host callbacks.
//
//   luabind::State lua;
//   lua.Class<Net::NetManager>("Net.NetManager")
//       .Constructor<std::function<void(Net::NetWorkState)>>()
//       .Method("SendRequest", &Net::NetManager::SendRequest)
//       .Property("isConnected", &Net::NetManager::IsConnected);
//   lua.Class<CommonConfigs>("CommonConfigs").StaticField("isABEncrypt", &CommonConfigs::isABEncrypt);
//   lua.Enum<Net::NetWorkState>("Net.NetWorkState").Value("Connected", Net::NetWorkState::Connected);
//   lua.Run("local m = CS.Net.NetManager(function(s) print(s) end)", "example");
//   auto update = lua.Globals().Get<std::function<void()>>("MainUpdate");
//
// Laziness: CS and its namespace tables resolve names on first access (then keep them as
// plain fields); a class's metatable, member closures and class table are built the first
// time a script touches the class or an object of it is pushed.
//
// Calls: a member with one form converts its arguments directly (a bad one raises "bad
// argument #n to 'Full.Name' (kind expected, got kind)"); with several forms the first that
// fits the number and kinds of the arguments runs, and none fitting raises "invalid arguments
// to Full.Name!". Constructors always match: "invalid arguments to Full.Name constructor!".
// A C++ exception inside a member is caught in the trampoline and raised as a script error
// with its message once the C++ frames are gone (no longjmp over live destructors).
//
// Housekeeping: objects Lua owns are freed by their __gc. Registry references the host
// holds (callbacks, Ref, Table) are queued when their last copy is dropped, on any thread,
// and Tick() frees the queued registry slots on the main thread once a frame.
//
// Everything here runs on the main thread; only dropping a Ref or callback may happen
// elsewhere.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "luabind/Callback.h"
#include "luabind/Class.h"
#include "luabind/Core.h"
#include "luabind/Guard.h"
#include "luabind/LuaEnumerator.h"
#include "luabind/Ref.h"

namespace luabind {

// Finds a module's chunk for require: gets the module name, may rewrite it (the result is the
// chunk name, and is named in require's error when nothing is returned).
using ModuleLoader = std::function<std::optional<std::string>(std::string& name)>;

// What a module loader's chunks may be. Lua does not verify compiled chunks, and a crafted one
// can corrupt memory: only a loader whose chunks are checked content may give them.
enum class Chunks { SourceOnly, SourceOrCompiled };

class State {
 public:
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  static State& From(lua_State* L) { return **static_cast<State**>(lua_getextraspace(L)); }
  lua_State* L() const { return L_; }

  template <class T>
  ClassBuilder<T> Class(const std::string& fullName) {
    return ClassBuilder<T>(L_, AddClass(TypeIdOf<T>(), fullName));
  }
  template <class E>
  EnumBuilder<E> Enum(const std::string& fullName) {
    static_assert(std::is_enum_v<E>);
    return EnumBuilder<E>(AddEnum(TypeIdOf<E>(), fullName));
  }

  // Runs a chunk of Lua source under chunkName (errors read "chunkName:line: message"), with
  // env as its _ENV when given; returns its first result converted to R. Throws Error.
  template <class R = void>
  R Run(std::string_view code, const std::string& chunkName, const Table* env = nullptr) {
    StackGuard guard(L_);
    RunChunk(code, chunkName, env, std::is_void_v<R> ? 0 : 1);
    if constexpr (!std::is_void_v<R>) {
      struct Pop {
        lua_State* L;
        ~Pop() { lua_pop(L, 1); }
      } pop{L_};
      return ConvertOrThrow<R>(L_, -1, "chunk result");
    }
  }

  Table Globals() const { return Table::Globals(L_); }
  Table NewTable() const { return Table::New(L_); }

  // package.preload[name] = open.
  void Preload(const char* name, lua_CFunction open);
  // Adds a searcher that require tries right after the preloaded modules (and the searchers
  // added before it). The state has no other searchers: nothing is read from the file system
  // or loaded as a native library by require.
  void AddModuleLoader(ModuleLoader loader, Chunks accepted = Chunks::SourceOnly);

  void Collect();
  void Tick();
  // Whether a Lua function is running on this state: the host was called from a script (or
  // from a callback a script started), rather than from the frame loop.
  bool InCall() const;

  // Where errors inside callbacks go; the default writes them to stderr.
  void SetErrorHandler(ErrorHandler handler) { core_->onError = std::move(handler); }
  // A read of a member that a host object's class (or a class table) does not have gives nil;
  // while enabled() is true it also writes "chunk:line: Class has no member 'name'", once per
  // class and name.
  void WarnOfMissingMembers(std::function<bool()> enabled, ErrorHandler write) {
    core_->warnMissing = std::move(enabled);
    core_->writeWarning = std::move(write);
  }

  // Internal: used by the conversions and trampolines.
  const ClassInfo* FindClass(TypeId type) const {
    return type < classByType_.size() ? classByType_[type] : nullptr;
  }
  const EnumInfo* FindEnum(TypeId type) const {
    return type < enumByType_.size() ? enumByType_[type] : nullptr;
  }
  // The class of `type`: the registered one, or one kept for it until it is registered.
  ClassInfo& ClassSlot(TypeId type);
  const std::shared_ptr<Core>& CoreShared() const { return core_; }
  int CacheRef() const { return cacheRef_; }
  std::string& TracebackSlot() { return traceback_; }
  // Pushes what CS-style name `full` denotes (class table, enum table, namespace) or nil.
  void PushName(const std::string& full);
  const ClassInfo* FindClassByName(std::string_view full) const;
  // Every registered class.
  template <class F>
  void ForEachClass(F&& f) const {
    for (const auto& c : classes_)
      if (!c->fullName.empty()) f(*c);
  }
  // The body of an __index on (table, key): pushes what `full` denotes and, unless it is nil,
  // keeps it in the table under the key so later reads skip the lookup. A C++ error naming
  // `context` is pushed and -1 returned, for a function registered through Raising.
  static int IndexByName(lua_State* L, const std::string& context, const std::string& full);

 private:
  struct Named {
    ClassInfo* cls = nullptr;
    EnumInfo* en = nullptr;
  };
  ClassInfo& AddClass(TypeId type, const std::string& fullName);
  EnumInfo& AddEnum(TypeId type, const std::string& fullName);
  void AddNamespaces(const std::string& fullName);
  void RunChunk(std::string_view code, const std::string& chunkName, const Table* env, int nresults);

  lua_State* L_ = nullptr;
  std::shared_ptr<Core> core_;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::vector<std::unique_ptr<EnumInfo>> enums_;
  std::vector<const ClassInfo*> classByType_;
  std::map<TypeId, ClassInfo*> declared_;  // named as bases, not registered yet
  std::vector<const EnumInfo*> enumByType_;
  std::map<std::string, Named, std::less<>> byName_;
  std::set<std::string, std::less<>> namespaces_;
  std::vector<std::unique_ptr<ModuleLoader>> loaders_;
  int cacheRef_ = LUA_NOREF;
  std::string traceback_;
};

}  // namespace luabind
