#pragma once
// What the conversions need from the state that owns a lua_State: the class and enumeration
// records by C++ type, and the part of the state that host references share (so that a
// reference outliving the state, or dropped on another thread, stays harmless).

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

namespace luabind {

struct ClassInfo;
struct EnumInfo;

using TypeId = std::size_t;
TypeId NextTypeId();
template <class T>
TypeId TypeIdOf() {
  static const TypeId id = NextTypeId();
  return id;
}

using ErrorHandler = std::function<void(const std::string& message)>;

// Shared by the state and every registry reference it hands out.
struct Core {
  lua_State* L = nullptr;  // null once the state is closed
  std::thread::id mainThread = std::this_thread::get_id();
  std::mutex droppedMutex;
  std::vector<int> dropped;  // registry slots whose host holder is gone, freed by Tick()
  ErrorHandler onError;
  // Reads of members a class does not have: warned about while warnMissing() says so.
  std::function<bool()> warnMissing;
  ErrorHandler writeWarning;

  void Report(const std::string& message) const;
};

// Lookups through the state that owns L; null when the type is not registered.
const ClassInfo* FindClass(lua_State* L, TypeId type);
const EnumInfo* FindEnum(lua_State* L, TypeId type);
const std::shared_ptr<Core>& CoreOf(lua_State* L);
// The class of `type`, registered or not yet: a base named before its own registration.
const ClassInfo& ClassSlot(lua_State* L, TypeId type);

// The text of the error value at idx (a string, or what its __tostring gives).
std::string ErrorText(lua_State* L, int idx);
// Message handler for lua_pcall: keeps the message, records the traceback for the state.
int MessageHandler(lua_State* L);
// The traceback recorded by the last MessageHandler run on L's state.
const std::string& LastTraceback(lua_State* L);

}  // namespace luabind
