/*
 * Exposes the engine to one Lua state by running each folder's registration function in turn on
 * it.
 */
#include "script/engine/EngineBindings.h"

void BindEngine(luabind::State& lua) {
  engine_bindings::BindValues(lua);
  engine_bindings::BindScene(lua);
  engine_bindings::BindAssets(lua);
  engine_bindings::BindRender(lua);
  engine_bindings::BindPhysics(lua);
  engine_bindings::BindAudio(lua);
  engine_bindings::BindAnim(lua);
  engine_bindings::BindParticles(lua);
}
