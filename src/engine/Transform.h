#pragma once
// Placement of a scene object: local position, rotation and scale relative to its parent, the
// parent link and the ordered children (which the parent owns).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"

namespace engine {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& object) : object_(object) {}

  SceneObject& Object() const { return object_; }

  Vector3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Changed();
  }
  Quaternion LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion r) {
    localRotation_ = r;
    Changed();
  }
  Vector3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vector3 s) {
    localScale_ = s;
    Changed();
  }
  Vector3 LocalEulerAngles() const { return localRotation_.ToEuler(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::FromEuler(e)); }

  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Quaternion Rotation() const;
  void SetRotation(Quaternion world);
  Vector3 LossyScale() const;
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  Transform* Parent() const;
  // Re-parents under `parent` (nullptr: a root of the object's scene). With worldPositionStays
  // the world placement is kept and the local one recomputed; otherwise the local one is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);

  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform& GetChild(int index) const;
  const std::vector<std::shared_ptr<SceneObject>>& Children() const { return children_; }
  // The direct child with this name, or nullptr.
  Transform* Find(std::string_view name) const;
  int SiblingIndex() const;

  // Set by every change of this transform's placement or parent (not by a parent's move);
  // whoever watches it clears it.
  bool hasChanged = true;
  // Counts placement changes of all transforms, so that caches of world placements (the
  // collision world) can tell whether anything moved.
  static uint64_t ChangeCount() { return changeCount_; }

 private:
  friend class SceneObject;
  friend class World;
  friend class Scenes;

  void Changed() {
    hasChanged = true;
    ++changeCount_;
  }

  static inline uint64_t changeCount_ = 0;
  SceneObject& object_;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_{1, 1, 1};
};

}  // namespace engine
