#pragma once
// Registers the value-animation package for scripts under CS.Tween (see README.md beside
// this file), the tween shortcuts on CS.Engine.Transform, CS.Engine.Material and
// CS.Engine.AudioSource. Needs BindEngine's classes (the value types among them).

namespace luabind {
class State;
}

void BindTween(luabind::State& lua);
