// Script bindings of engine/physics: colliders and raycast hits.

#include "engine/Handles.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

namespace engine_bindings {

void BindPhysics(luabind::State& lua) {
  // Has no members of its own here: scripts use what Component gives it, and can name it as a kind
  // in GetComponent.
  lua.Class<engine::Collider>("Engine.Collider").Base<engine::Component>();
  using engine::RaycastHit;
  // A hit is plain read-only data without a base class; its collider and transform go out through
  // HandleOf, not as raw pointers.
  lua.Class<RaycastHit>("Engine.RaycastHit")
      .Property("collider", [](const RaycastHit& h) { return engine::HandleOf(h.collider); })
      .Property("point", [](const RaycastHit& h) { return h.point; })
      .Property("normal", [](const RaycastHit& h) { return h.normal; })
      .Property("distance", [](const RaycastHit& h) { return h.distance; })
      .Property("transform", [](const RaycastHit& h) { return engine::HandleOf(h.transform()); });
}

}  // namespace engine_bindings
