#pragma once
// Raycasts against the colliders of the loaded scenes, on Bullet's collision world (a
// dynamic AABB tree broadphase and exact ray tests; no dynamics). Colliders join the world
// when they wake and leave it when destroyed; placements are brought up to date before a
// raycast whenever a transform changed since the last one. Only colliders that are enabled,
// on an active object, and on a layer of the mask are hit.

#include <optional>

#include "engine/Math.h"

class btCollisionObject;

namespace engine {

class Collider;
class Transform;

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Transform& transform() const;
};

class Physics {
 public:
  static constexpr int kDefaultRaycastLayers = -1;
  // The nearest hit along the ray within maxDistance, or nothing.
  static std::optional<RaycastHit> Raycast(Ray ray, float maxDistance, int layerMask = kDefaultRaycastLayers);
  static int ColliderCount();

 private:
  friend class Collider;
  static void Add(Collider& collider);
  static void Remove(Collider& collider);
};

// "BoxCollider", "SphereCollider", "MeshCollider".
void RegisterPhysicsComponents();

}  // namespace engine
