/*
 * Forwards routine and hierarchy calls from a component to its scene object and the World
 * singleton, and supplies the base versions of the overridable steps.
 */
#include "engine/Component.h"

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {

std::shared_ptr<SceneObject> Component::ObjectPtr() const {
  return object_->shared_from_this();
}
Transform& Component::transform() const {
  return object_->transform();
}

bool Component::IsActiveAndEnabled() const {
  // The object is asked last, so a component that has not woken gives false without touching
  // object_, which is null until it is attached.
  return enabled_ && woke_ && !destroyed_ && object_->ActiveInHierarchy();
}

RoutineId Component::StartRoutine(Routine routine) {
  return World::Get().Start(*this, std::move(routine));
}
void Component::StopRoutine(RoutineId id) {
  World::Get().Stop(id);
}
void Component::StopAllRoutines() {
  World::Get().StopAll(this);
}

void Component::Configure(const nlohmann::json&) {}
std::shared_ptr<Component> Component::Clone() const {
  return nullptr;
}

void Component::OnFrame() {
  noFrameStep_ = true;
  World::Get().MarkDirty();
}

void Component::OnLateFrame() {
  noLateFrameStep_ = true;
  World::Get().MarkDirty();
}

}  // namespace engine
