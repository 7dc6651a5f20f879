#pragma once
// Dravik::PoolManager: pools of scene objects, one per template. A spawn hands out a free
// pooled copy at once or, when a copy must be made, through the pools' frame step a few frames
// later; a release deactivates the copy and keeps it for the next spawn. Copies are made as
// children of `root` (keeping their world placement) when it is set. With logStatus, the frame
// step logs each pool's use once after any change.
//
// A template destroyed while its pool still has waiting slots makes nothing more: each slot
// the frame step reaches fails with a warning naming the template and its completion is
// dropped, and later claims pass failed slots by. A completion is never called with a
// destroyed object.
//
// Main thread only: the scripts call it and the main host runs Update once a frame.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/ObjectPool.h"
#include "common/Singleton.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"

namespace Dravik {

template <>
struct PoolItemText<std::shared_ptr<engine::SceneObject>> {
  static std::string Of(const std::shared_ptr<engine::SceneObject>& object) {
    return object ? object->Name() : "";
  }
};

class PoolManager : public Singleton<PoolManager> {
 public:
  using Pool = ObjectPool<std::shared_ptr<engine::SceneObject>>;
  using SpawnCallback =
      std::function<std::shared_ptr<engine::SceneObject>(std::shared_ptr<engine::SceneObject>)>;

  // Pools by template, in the order they were made.
  std::vector<std::pair<std::shared_ptr<engine::Template>, std::unique_ptr<Pool>>> prefabLookup;
  std::unordered_map<std::shared_ptr<engine::SceneObject>, Pool*> instanceLookup;
  std::weak_ptr<engine::Transform> root;
  bool logStatus = false;
  bool dirty = false;

  // Nothing for an empty template; throws std::invalid_argument ("Pool for prefab <name> has
  // already been created") when the template has a pool.
  void WarmPool(const std::shared_ptr<engine::Template>& prefab, int size);
  // Makes a pool of one slot for a template without one. onSpawnComplete may be empty. Throws
  // std::invalid_argument for an empty template.
  void SpawnObjectAsync(const std::shared_ptr<engine::Template>& prefab, SpawnCallback onSpawnComplete);
  // Throws std::invalid_argument for an empty object.
  void ReleaseObject(const std::shared_ptr<engine::SceneObject>& clone);
  void PrintStatus() const;
  void Update();

  // The pool of a template, or nullptr.
  Pool* PoolOf(const engine::Template* prefab) const;

 private:
  std::shared_ptr<engine::SceneObject> Make(const engine::Template& prefab) const;
  void Track(const std::shared_ptr<engine::SceneObject>& object, Pool* pool);

  std::unordered_map<const engine::Template*, Pool*> pools_;
  decltype(instanceLookup)::node_type spare_;  // an entry kept for the next spawn
};

}  // namespace Dravik
