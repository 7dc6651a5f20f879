#pragma once
// References between scene objects in scene files: a field names another object by its
// path ("Map/Camera": the first active root-or-anywhere object named "Map", then its child
// "Camera"), resolved once the scene's objects exist.

#include <memory>
#include <string>

#include "engine/Handles.h"
#include "engine/SceneObject.h"

namespace view {

// The object at the path, or nullptr.
engine::SceneObject* FindObjectByPath(const std::string& path);

// The component of type C on the object at the path, or an empty handle.
template <class C>
std::weak_ptr<C> FindComponentByPath(const std::string& path) {
  engine::SceneObject* object = FindObjectByPath(path);
  return object ? HandleOf(object->GetComponent<C>()) : std::weak_ptr<C>{};
}

}  // namespace view
