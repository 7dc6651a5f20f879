#pragma once
// The platform services as the scripts see them, and their component type names.

namespace luabind {
class State;
}

void BindPlatform(luabind::State& lua);
void RegisterPlatformComponents();
