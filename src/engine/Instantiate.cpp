// Instantiation: templates through their scene-file description, live objects by copying the
// tree with its components.

#include "engine/Instantiate.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/World.h"

namespace engine {
namespace {

// Holds either a world or a local placement; Relative turns the first into the second.
struct Placement {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale{1, 1, 1};
};

// The value is taken whole or not at all: a missing key, a length other than 3 or a single entry
// that is no number gives the fallback for all three axes.
Vector3 ReadVector(const nlohmann::json& transform, const char* key, Vector3 fallback) {
  auto it = transform.find(key);
  if (it == transform.end() || !it->is_array() || it->size() != 3) return fallback;
  for (const auto& v : *it)
    if (!v.is_number()) return fallback;
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// The local placement under `parent` that puts an object at `world`.
Placement Relative(const Placement& world, const Transform& parent) {
  Vector3 parentScale = parent.LossyScale();
  // An axis on which the parent has scale 0 gets local scale 0 instead of a division by zero. A
  // world scale of 3 under a parent scale of 2 becomes 1.5.
  auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
  return {parent.InverseTransformPoint(world.position),
          parent.Rotation().Inverse() * world.rotation,
          {div(world.scale.x, parentScale.x), div(world.scale.y, parentScale.y),
           div(world.scale.z, parentScale.z)}};
}

}  // namespace

std::shared_ptr<SceneObject> Instantiate(const Template& original, Transform* parent,
                                         bool worldPositionStays) {
  if (original.IsDestroyed())
    throw std::invalid_argument("the template " + original.ObjectName() + " is destroyed");
  // The name and placement are changed in this local JSON value, from which Scenes::Build then
  // makes the objects.
  nlohmann::json description = original.Description();
  description["name"] = original.ObjectName() + "(Clone)";
  if (parent && worldPositionStays) {
    nlohmann::json& t = description["transform"];
    // Indexing a missing key inserts null, so a description without a transform gets an empty
    // object here and the defaults below apply.
    if (!t.is_object()) t = nlohmann::json::object();
    Placement world{ReadVector(t, "position", {}), Quaternion::FromEuler(ReadVector(t, "rotation", {})),
                    ReadVector(t, "scale", {1, 1, 1})};
    Placement local = Relative(world, *parent);
    // The description holds rotation as Euler angles, so the quaternion is turned back before it
    // is stored.
    Vector3 euler = local.rotation.ToEuler();
    t["position"] = {local.position.x, local.position.y, local.position.z};
    t["rotation"] = {euler.x, euler.y, euler.z};
    t["scale"] = {local.scale.x, local.scale.y, local.scale.z};
  }
  return Scenes::Build(description, parent);
}

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent,
                                         bool worldPositionStays) {
  return Scenes::Copy(original, parent, worldPositionStays);
}

// Copies an object, its components and, by recursion, its children, adding each copy to built with
// parents before children. The result belongs to no scene yet and its root has no parent; Copy
// sees to both and to activation. Destroyed components and children are left out.
std::shared_ptr<SceneObject> Scenes::CopyTree(const SceneObject& original, std::vector<SceneObject*>& built) {
  auto copy = std::make_shared<SceneObject>(original.name_);
  copy->tag_ = original.tag_;
  copy->layer_ = original.layer_;
  copy->transform_.localPosition_ = original.transform_.localPosition_;
  copy->transform_.localRotation_ = original.transform_.localRotation_;
  copy->transform_.localScale_ = original.transform_.localScale_;
  built.push_back(copy.get());
  for (const auto& component : original.components_) {
    if (component->destroyed_) continue;
    auto clone = component->Clone();
    // A component that cannot be cloned costs the copy only that component, with a warning, and
    // the rest goes on.
    if (!clone) {
      Log::Warning("a component of " + original.name_ + " cannot be copied; the copy leaves it out");
      continue;
    }
    clone->enabled_ = component->enabled_;
    // The clone has to point at its new owner, which is the copy and not the original.
    clone->object_ = copy.get();
    copy->components_.push_back(std::move(clone));
  }
  for (const auto& child : original.transform_.children_) {
    if (child->destroyed_) continue;
    auto childCopy = CopyTree(*child, built);
    childCopy->transform_.parent_ = copy.get();
    copy->transform_.children_.push_back(std::move(childCopy));
  }
  copy->activeSelf_ = original.activeSelf_;
  return copy;
}

std::shared_ptr<SceneObject> Scenes::Copy(const SceneObject& original, Transform* parent,
                                          bool worldPositionStays) {
  if (original.destroyed_) throw std::invalid_argument("cannot copy the destroyed object " + original.name_);
  // Taken from the original, whose parents still count towards its world placement; the copied
  // tree has none to work it out from.
  const Placement world{original.transform_.Position(), original.transform_.Rotation(),
                        original.transform_.LossyScale()};
  std::vector<SceneObject*> built;
  auto root = CopyTree(original, built);
  root->name_ += "(Clone)";
  Transform& t = root->transform_;
  // With a parent and no worldPositionStays, the local values from CopyTree already are the wanted
  // placement. Without a parent, local and world placement are the same.
  if (!parent || worldPositionStays) {
    Placement local = parent ? Relative(world, *parent) : world;
    t.localPosition_ = local.position;
    t.localRotation_ = local.rotation;
    t.localScale_ = local.scale;
  }
  World& w = World::Get();
  // Every object of the copy gets its scene and starts as inactive in the hierarchy before the
  // tree is linked in, so that the last step works out the active state afresh.
  for (SceneObject* o : built) {
    o->scene_ = &w.CurrentScene();
    o->activeInHierarchy_ = false;
  }
  // The copy enters the scene as a root even when a parent is given, and SetParent then attaches
  // it.
  w.CurrentScene().roots_.push_back(root);
  if (parent) t.SetParent(parent, false);
  w.MarkDirty();
  // Runs last, when the copy has its scene, parent and placement. A root has no parent to switch
  // it off, hence true.
  root->UpdateActiveInHierarchy(parent ? parent->Object().ActiveInHierarchy() : true);
  return root;
}

}  // namespace engine
