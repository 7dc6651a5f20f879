/*
 * Keeps an object's own active flag and its effective state in the hierarchy in step, and manages
 * its components and its place among the scene's roots. An object is effectively active only if it
 * and all its ancestors are; becoming so makes the World wake it. Changes to activity, components
 * or roots are followed by World::MarkDirty. Destruction is handed to the World, either queued or
 * immediate.
 */
#include "engine/SceneObject.h"

#include <stdexcept>

#include "engine/ComponentRegistry.h"
#include "engine/World.h"

namespace engine {

// An object made this way has no scene yet; Create or Scenes::Build gives it one.
SceneObject::SceneObject(std::string name) : name_(std::move(name)), transform_(*this) {}
SceneObject::~SceneObject() = default;

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
  auto object = std::make_shared<SceneObject>(std::move(name));
  World& world = World::Get();
  object->scene_ = &world.CurrentScene();
  object->scene_->roots_.push_back(object);
  world.MarkDirty();
  return object;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* parent = transform_.Parent();
  // The parent's effective state is passed, not its own flag, so activating a child under an
  // inactive ancestor changes activeSelf_ but wakes nothing.
  UpdateActiveInHierarchy(parent ? parent->Object().activeInHierarchy_ : true);
  World::Get().MarkDirty();
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  bool wasActive = activeInHierarchy_;
  // The flag is stored before Wake, so code run by the wake already sees the object as active.
  // Parents wake before their children.
  activeInHierarchy_ = now;
  if (now && !wasActive) World::Get().Wake(*this);
  for (auto& child : transform_.children_) child->UpdateActiveInHierarchy(now);
}

void SceneObject::KeepAcrossScenes() {
  if (kept_ || destroyed_) return;
  // The search below looks only among the scene's roots, so a child has to leave its parent first.
  if (transform_.Parent()) transform_.SetParent(nullptr, true);
  auto& roots = scene_->roots_;
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    if (it->get() == this) {
      // The pointer is copied to the kept list before the scene's entry is erased; otherwise the
      // erase could drop the last owner of the object whose method is running.
      World::Get().KeptRoots().push_back(*it);
      roots.erase(it);
      break;
    }
  }
  kept_ = true;
  World::Get().MarkDirty();
}

void SceneObject::Attach(std::shared_ptr<Component> component) {
  component->object_ = this;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  World& world = World::Get();
  world.MarkDirty();
  // A component added to an inactive object waits until UpdateActiveInHierarchy wakes that object.
  if (activeInHierarchy_ && scene_) world.Wake(*this);
  (void)raw;
}

Component* SceneObject::AddComponent(std::string_view typeName) {
  auto component = ComponentRegistry::Create(typeName);
  if (!component) throw std::invalid_argument("unknown component type '" + std::string(typeName) + "'");
  Component* raw = component.get();
  Attach(std::move(component));
  return raw;
}

// Compares addresses only, so a component of another object gives nullptr, while a destroyed one
// still in the list is found.
std::shared_ptr<Component> SceneObject::ComponentPtr(const Component* component) const {
  for (const auto& c : components_)
    if (c.get() == component) return c;
  return nullptr;
}

void SceneObject::DestroyComponent(Component* component) {
  if (component && !component->IsDestroyed()) World::Get().QueueDestroy(component);
}

SceneObject* SceneObject::Find(std::string_view name) {
  SceneObject* found = nullptr;
  // The callback cannot end the walk, so the check on found keeps the first match while the
  // remaining objects are passed over.
  World::Get().ForEachObject([&](SceneObject& o) {
    if (!found && o.activeInHierarchy_ && !o.destroyed_ && o.name_ == name) found = &o;
  });
  return found;
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
  SceneObject* found = nullptr;
  World::Get().ForEachObject([&](SceneObject& o) {
    if (!found && o.activeInHierarchy_ && !o.destroyed_ && o.tag_ == tag) found = &o;
  });
  return found;
}

void SceneObject::Destroy(SceneObject* object) {
  if (object && !object->destroyed_) World::Get().QueueDestroy(object);
}

void SceneObject::DestroyImmediate(SceneObject* object) {
  if (object && !object->destroyed_) World::Get().DestroyNow(object);
}

}  // namespace engine
