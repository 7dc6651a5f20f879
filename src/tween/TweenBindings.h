#pragma once
// Registers the value-animation package for scripts under CS.Tween (see README.md beside
// this file), the tween shortcuts on CS.Engine.Transform, CS.Engine.Material and
// CS.Engine.AudioSource, and CS.Engine.Vector2 and CS.Engine.Color when nothing has
// registered them yet. Needs BindEngine's classes.

namespace luabind {
class State;
}

void BindTween(luabind::State& lua);
