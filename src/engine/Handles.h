#pragma once
// Handles for scripts to engine-owned objects: weak pointers that die with the scene object
// (a transform's and a component's share their object's lifetime).

#include <memory>

#include "engine/SceneObject.h"

namespace engine {

inline std::weak_ptr<SceneObject> HandleOf(SceneObject* object) {
  return object ? object->weak_from_this() : std::weak_ptr<SceneObject>();
}

inline std::weak_ptr<Transform> HandleOf(Transform& t) {
  return std::shared_ptr<Transform>(t.Object().shared_from_this(), &t);
}
inline std::weak_ptr<Transform> HandleOf(Transform* t) {
  return t ? HandleOf(*t) : std::weak_ptr<Transform>();
}

template <class C>
std::weak_ptr<C> HandleOf(C* component) {
  if (!component) return {};
  return std::static_pointer_cast<C>(component->Object().ComponentPtr(component));
}

// The object's first live component of class C, or an empty handle.
template <class C>
std::weak_ptr<C> ComponentOf(SceneObject& object) {
  return HandleOf(object.GetComponent<C>());
}

}  // namespace engine
