/*
 * Works out world placement on demand by walking up the parent chain, since only local values are
 * stored, and moves objects between the lists that own them. The world setters convert their
 * argument into the parent's space and hand it to the local setters, which record the change.
 * Re-parenting also carries over the scene, the active state and the dirty mark that makes the
 * world rebuild its component lists.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {

Vector3 Transform::Position() const {
  return parent_ ? parent_->transform_.TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
  SetLocalPosition(parent_ ? parent_->transform_.InverseTransformPoint(world) : world);
}

Quaternion Transform::Rotation() const {
  return parent_ ? parent_->transform_.Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion world) {
  SetLocalRotation(parent_ ? parent_->transform_.Rotation().Inverse() * world : world);
}

Vector3 Transform::LossyScale() const {
  return parent_ ? Vector3::Scale(parent_->transform_.LossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return Position() + Rotation().Rotate(Vector3::Scale(LossyScale(), local));
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Undoes TransformPoint in reverse order: translation, then rotation, then scale. With position
  // x 10, no rotation and scale 2, world x 14 becomes 4 and then 2.
  Vector3 v = Rotation().Inverse().Rotate(world - Position());
  Vector3 s = LossyScale();
  // An axis scaled to zero has no inverse; it yields 0 rather than infinity or NaN.
  auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
  return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

Transform* Transform::Parent() const {
  return parent_ ? &parent_->transform_ : nullptr;
}

Transform& Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) throw std::out_of_range("child index out of range");
  return children_[static_cast<size_t>(index)]->transform_;
}

Transform* Transform::Find(std::string_view name) const {
  for (const auto& child : children_)
    if (child->Name() == name) return &child->transform_;
  return nullptr;
}

int Transform::SiblingIndex() const {
  const auto& siblings = parent_ ? parent_->transform_.children_
                                 : (object_.kept_ ? World::Get().KeptRoots() : object_.scene_->roots_);
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == &object_) return static_cast<int>(i);
  return -1;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == Parent()) return;
  // The walk begins at the new parent itself, so parenting an object to itself is rejected too.
  for (Transform* t = parent; t; t = t->Parent())
    if (t == this) throw std::invalid_argument("cannot make an object a child of its own descendant");

  // Read before the links change, because these values are computed through the old parent.
  Vector3 worldPosition = Position();
  Quaternion worldRotation = Rotation();
  Vector3 worldScale = LossyScale();

  World& world = World::Get();
  auto& oldList =
      parent_ ? parent_->transform_.children_ : (object_.kept_ ? world.KeptRoots() : object_.scene_->roots_);
  auto it = std::find_if(oldList.begin(), oldList.end(), [&](const auto& p) { return p.get() == &object_; });
  // Holds a strong reference across the erase, as the list's pointer may be the last one keeping
  // the object alive.
  std::shared_ptr<SceneObject> self = it != oldList.end() ? *it : object_.shared_from_this();
  if (it != oldList.end()) oldList.erase(it);

  if (parent) {
    parent_ = &parent->object_;
    object_.kept_ = false;
    object_.scene_ = parent->object_.scene_;
    parent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    object_.scene_ = &world.CurrentScene();
    object_.scene_->roots_.push_back(std::move(self));
  }

  if (worldPositionStays) {
    SetRotation(worldRotation);
    Vector3 parentScale = parent ? parent->LossyScale() : Vector3{1, 1, 1};
    auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
    // World scale 6 under a parent scale of 2 gives local scale 3. Writing the field directly is
    // enough, as Changed runs at the end.
    localScale_ = {div(worldScale.x, parentScale.x), div(worldScale.y, parentScale.y),
                   div(worldScale.z, parentScale.z)};
    SetPosition(worldPosition);
  }
  object_.UpdateActiveInHierarchy(parent ? parent->object_.activeInHierarchy_ : true);
  world.MarkDirty();
  Changed();
}

}  // namespace engine
