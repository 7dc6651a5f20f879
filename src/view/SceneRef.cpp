/*
 * Walks a slash-separated path from a scene-wide lookup of its first name down through child
 * transforms, giving nullptr at the first name not found.
 */
#include "view/SceneRef.h"

namespace view {

engine::SceneObject* FindObjectByPath(const std::string& path) {
  size_t slash = path.find('/');
  engine::SceneObject* object = engine::SceneObject::Find(path.substr(0, slash));
  while (object && slash != std::string::npos) {
    size_t next = path.find('/', slash + 1);
    // On the last name next is npos, so the count is huge and substr stops at the end:
    // "Map/Camera" gives "Camera" from index 4.
    engine::Transform* child = object->transform().Find(path.substr(slash + 1, next - slash - 1));
    object = child ? &child->Object() : nullptr;
    slash = next;
  }
  return object;
}

}  // namespace view
