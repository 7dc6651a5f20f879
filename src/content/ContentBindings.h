#pragma once
// Registers with the Lua state the content delivery classes, and the LaunchManager
// component type by name for scene files (with the UI loaders' image downloads).
//
//   Velmora.LaunchManager  CheckExtractResource(onStatus), CheckUpdate(url, onStatus, resVersion,
//                          patchVersion): onStatus is a function taking one status text;
//                          static md5file(path) -> 32 lower-case hex digits (raises
//                          "md5file() fail, error:..." for a file it cannot read);
//                          static instance (get, set): the component that woke last, or nil

namespace luabind {
class State;
}

void BindContent(luabind::State& lua);
void RegisterContentComponents();
