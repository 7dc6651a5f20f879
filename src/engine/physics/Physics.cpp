// The collision world, the colliders' shapes and placements, and the raycast with its
// layer and activity filter.

#include "engine/physics/Physics.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Trace.h"
#include "engine/physics/Collider.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

btVector3 ToBt(Vector3 v) {
  return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

// The members are declared in the order they depend on each other: the dispatcher takes the
// configuration, and the world keeps pointers to all three before it. Reordering them would hand
// the world parts that are not built yet.
struct CollisionWorld {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::vector<Collider*> colliders;
  // Starts at the largest 64-bit value so that the first raycast sees a different change count and
  // places the colliders.
  uint64_t syncedChanges = ~uint64_t{0};
};

// Never freed: colliders of objects that outlive main still leave it when destroyed.
CollisionWorld& collisionWorld() {
  static auto* w = new CollisionWorld;
  return *w;
}

// The nearest hit among colliders that are live, enabled, active and on a layer of the mask.
struct NearestLiveHit : btCollisionWorld::ClosestRayResultCallback {
  NearestLiveHit(const btVector3& from, const btVector3& to, int mask)
      : ClosestRayResultCallback(from, to), layerMask(mask) {}
  // Replaces Bullet's own group and mask test. Bullet asks this before the exact shape test, so a
  // rejected collider cannot hide one behind it. A mask of 5 (binary 101) accepts layers 0 and 2,
  // and -1 accepts every layer.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    auto* collider = static_cast<Collider*>(object->getUserPointer());
    if (!collider || collider->IsDestroyed() || !collider->IsActiveAndEnabled()) return false;
    return (layerMask & (1 << collider->Object().Layer())) != 0;
  }
  int layerMask;
};

}  // namespace

// Needs a hit that Raycast filled in, since a default RaycastHit has a null collider.
Transform& RaycastHit::transform() const {
  return collider->transform();
}

Collider::Collider() = default;

// Covers a collider that goes away without OnDestroyed. Remove clears inWorld_, so running both is
// harmless, and a collider in the world already has its object, so the virtual MakeShape is not
// reached from here.
Collider::~Collider() {
  if (inWorld_) Physics::Remove(*this);
}

// Shape and object are built once and kept, so later changes to size, radius or mesh do not reach
// them. If MakeShape throws, object_ stays null and the next call tries again.
btCollisionObject& Collider::CollisionObject() {
  if (!object_) {
    shape_ = MakeShape();
    object_ = std::make_unique<btCollisionObject>();
    object_->setCollisionShape(shape_.get());
    object_->setUserPointer(this);
  }
  return *object_;
}

// A mirrored (negative) scale gives the same extents as the positive one.
Vector3 Collider::ShapeScale(Vector3 s) const {
  return {std::abs(s.x), std::abs(s.y), std::abs(s.z)};
}

void Collider::SyncPlacement() {
  btCollisionObject& object = CollisionObject();
  const Transform& t = transform();
  Quaternion q = t.Rotation();
  // The centre goes through the full object transform, so it moves, turns and scales with the
  // object. Bullet's transform carries no scale, which is why that goes to the shape separately.
  btTransform placement(btQuaternion(q.x, q.y, q.z, q.w), ToBt(t.TransformPoint(center)));
  btVector3 scale = ToBt(ShapeScale(t.LossyScale()));
  // Set only on a change, because a new scale makes Bullet's triangle mesh shape rebuild its tree.
  if (!(shape_->getLocalScaling() == scale)) shape_->setLocalScaling(scale);
  object.setWorldTransform(placement);
}

void Collider::OnWake() {
  Physics::Add(*this);
}
void Collider::OnDestroyed() {
  Physics::Remove(*this);
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape() {
  // Bullet takes half extents: a size of 1 reaches 0.5 to each side of the centre.
  return std::make_unique<btBoxShape>(ToBt(size * 0.5f));
}

void BoxCollider::Configure(const nlohmann::json& f) {
  kColliderFields.Read(f, *this);
  kBoxColliderFields.Read(f, *this);
}

std::shared_ptr<Component> BoxCollider::Clone() const {
  auto copy = CloneAs<BoxCollider>();
  kBoxColliderFields.Copy(*this, *copy);
  return copy;
}

std::vector<std::string> BoxCollider::SceneKeys() {
  return SceneKeysOf({}, kColliderFields, kBoxColliderFields);
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape() {
  return std::make_unique<btSphereShape>(radius);
}

Vector3 SphereCollider::ShapeScale(Vector3 s) const {
  // The largest axis wins: radius 0.5 under scale (1, -3, 2) becomes a sphere of radius 1.5.
  float largest = std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
  return {largest, largest, largest};
}

void SphereCollider::Configure(const nlohmann::json& f) {
  kColliderFields.Read(f, *this);
  kSphereColliderFields.Read(f, *this);
}

std::shared_ptr<Component> SphereCollider::Clone() const {
  auto copy = CloneAs<SphereCollider>();
  kSphereColliderFields.Copy(*this, *copy);
  return copy;
}

std::vector<std::string> SphereCollider::SceneKeys() {
  return SceneKeysOf({}, kColliderFields, kSphereColliderFields);
}

// Bullet's array stores pointers into these vectors, not copies, so they must stay alive and
// unresized while the shape is in use.
struct MeshCollider::Triangles {
  btTriangleIndexVertexArray arrays;
  std::vector<int> indices;
  std::vector<btScalar> vertices;
};

// Defined here, after Triangles is complete, because the unique_ptr to it needs the full type to
// delete it.
MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

// The explicit mesh wins over the renderer's. Fewer than three indices make no triangle, and the
// throw ends in Physics::Add, which logs it and leaves the collider out.
std::unique_ptr<btCollisionShape> MeshCollider::MakeShape() {
  std::shared_ptr<Mesh> mesh = sharedMesh;
  if (!mesh)
    if (auto* renderer = Object().GetComponent<Renderer>()) mesh = renderer->mesh;
  if (!mesh || mesh->Indices().size() < 3)
    throw std::runtime_error("mesh collider on " + Object().Name() + " has no mesh");
  triangles_ = std::make_unique<Triangles>();
  for (const auto& p : mesh->Positions())
    triangles_->vertices.insert(triangles_->vertices.end(), {p.x, p.y, p.z});
  for (uint32_t i : mesh->Indices()) triangles_->indices.push_back(static_cast<int>(i));
  // The base pointers are taken only after both vectors are filled, since growth could move their
  // storage. The index stride is the bytes of one triangle and the vertex stride those of one
  // position; 36 indices give 12 triangles.
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(triangles_->indices.size() / 3);
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles_->indices.data());
  part.m_triangleIndexStride = 3 * sizeof(int);
  part.m_numVertices = static_cast<int>(mesh->Positions().size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(triangles_->vertices.data());
  part.m_vertexStride = 3 * sizeof(btScalar);
  triangles_->arrays.addIndexedMesh(part, PHY_INTEGER);
  return std::make_unique<btBvhTriangleMeshShape>(&triangles_->arrays, true);
}

void MeshCollider::Configure(const nlohmann::json& f) {
  if (auto m = f.find("mesh"); m != f.end()) sharedMesh = MeshLibrary::Get(m->get<std::string>());
}

// The mesh is shared with the copy, but the copy builds its own triangles and shape when it is
// first placed.
std::shared_ptr<Component> MeshCollider::Clone() const {
  auto copy = CloneAs<MeshCollider>();
  copy->sharedMesh = sharedMesh;
  return copy;
}

void Physics::Add(Collider& collider) {
  if (collider.inWorld_) return;
  CollisionWorld& w = collisionWorld();
  try {
    // Placing comes first because it builds the shape, which may throw before anything is
    // registered, and because Bullet computes the object's bounds from its placement when it is
    // added.
    collider.SyncPlacement();
  } catch (const std::exception& e) {
    Log::Error(std::string("collider left out of raycasts: ") + e.what());
    return;
  }
  w.world.addCollisionObject(&collider.CollisionObject());
  w.colliders.push_back(&collider);
  collider.inWorld_ = true;
}

void Physics::Remove(Collider& collider) {
  if (!collider.inWorld_) return;
  CollisionWorld& w = collisionWorld();
  w.world.removeCollisionObject(&collider.CollisionObject());
  // inWorld_ is true exactly while the collider is in this list, so the find succeeds.
  w.colliders.erase(std::find(w.colliders.begin(), w.colliders.end(), &collider));
  collider.inWorld_ = false;
}

int Physics::ColliderCount() {
  return static_cast<int>(collisionWorld().colliders.size());
}

std::optional<RaycastHit> Physics::Raycast(Ray ray, float maxDistance, int layerMask) {
  TraceSpan span("physics raycast");
  CollisionWorld& w = collisionWorld();
  // Placements are refreshed only when some transform changed. The bounding boxes must follow the
  // new placements, or the tree would search the old positions.
  if (w.syncedChanges != Transform::ChangeCount()) {
    for (Collider* collider : w.colliders) collider->SyncPlacement();
    w.world.updateAabbs();
    w.syncedChanges = Transform::ChangeCount();
  }
  float length = ray.direction.Length();
  // Written as a negation so that a NaN distance is refused too; a zero direction cannot be
  // normalised.
  if (!(maxDistance > 0) || length == 0) return std::nullopt;
  maxDistance = std::min(maxDistance, 1e7f);  // an "infinite" distance stays finite for the tree
  Vector3 direction = ray.direction * (1 / length);
  btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + direction * maxDistance);
  NearestLiveHit hit(from, to, layerMask);
  w.world.rayTest(from, to, hit);
  if (!hit.hasHit()) return std::nullopt;
  RaycastHit result;
  result.collider = static_cast<Collider*>(hit.m_collisionObject->getUserPointer());
  result.point = FromBt(hit.m_hitPointWorld);
  result.normal = FromBt(hit.m_hitNormalWorld.normalized());
  // The fraction is along the clamped segment, so it is multiplied by the clamped distance: 0.25
  // of 40 is 10 world units, whatever the length of the direction passed in.
  result.distance = hit.m_closestHitFraction * maxDistance;
  return result;
}

void RegisterPhysicsComponents() {
  ComponentRegistry::Register<BoxCollider>("BoxCollider");
  ComponentRegistry::Register<SphereCollider>("SphereCollider");
  ComponentRegistry::Register<MeshCollider>("MeshCollider");
}

}  // namespace engine
