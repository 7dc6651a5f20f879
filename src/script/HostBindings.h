#pragma once
// Registers with the Lua state the script host's own classes: LuaManager, AssetLoadMode and
// CommonConfigs. The engine's classes are registered by BindEngine
// (script/engine/EngineBindings.h), other subsystems' in their own files.

namespace luabind {
class State;
}

void BindScriptHost(luabind::State& lua);
