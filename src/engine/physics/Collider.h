#pragma once
// Colliders: shapes on a scene object that raycasts can hit, on the object's layer. A box
// and a sphere are placed by their centre in the object's space and scaled with it; a mesh
// collider uses a mesh's triangles (by default the mesh of the object's renderer). The
// shape's settings are read when the collider joins the collision world, as it wakes.
//
// Scene-file fields: BoxCollider "center" [x, y, z], "size" [x, y, z]; SphereCollider
// "center", "radius"; MeshCollider "mesh" ("cube", "plane", "cylinder" or a model path).

#include <memory>

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/Math.h"

class btCollisionObject;
class btCollisionShape;

namespace engine {

class Mesh;

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;
  Vector3 center;

  // The collision object, for the collision world (made on first use).
  btCollisionObject& CollisionObject();
  // Brings the collision object to the scene object's current placement.
  void SyncPlacement();

 protected:
  void OnWake() override;
  void OnDestroyed() override;
  virtual std::unique_ptr<btCollisionShape> MakeShape() = 0;
  // The shape's scale for the object's scale (a sphere stays round).
  virtual Vector3 ShapeScale(Vector3 lossyScale) const;
  // A new C with the settings every collider has (kColliderFields, enabled).
  template <class C>
  std::shared_ptr<C> CloneAs() const;

 private:
  friend class Physics;
  std::unique_ptr<btCollisionShape> shape_;
  std::unique_ptr<btCollisionObject> object_;
  bool inWorld_ = false;
};

inline const ComponentFields kColliderFields(Field("center", &Collider::center, FieldUse::Scene));

class BoxCollider : public Collider {
 public:
  Vector3 size{1, 1, 1};
  void Configure(const nlohmann::json& fields) override;
  std::shared_ptr<Component> Clone() const override;
  static std::vector<std::string> SceneKeys();

 protected:
  std::unique_ptr<btCollisionShape> MakeShape() override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  void Configure(const nlohmann::json& fields) override;
  std::shared_ptr<Component> Clone() const override;
  static std::vector<std::string> SceneKeys();

 protected:
  std::unique_ptr<btCollisionShape> MakeShape() override;
  Vector3 ShapeScale(Vector3 lossyScale) const override;
};

class MeshCollider : public Collider {
 public:
  MeshCollider();
  ~MeshCollider() override;
  std::shared_ptr<Mesh> sharedMesh;
  // Reads "mesh" only; a clone still takes the centre.
  void Configure(const nlohmann::json& fields) override;
  std::shared_ptr<Component> Clone() const override;
  static std::vector<std::string> SceneKeys() { return {"mesh"}; }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape() override;

 private:
  struct Triangles;
  std::unique_ptr<Triangles> triangles_;
};

inline const ComponentFields kBoxColliderFields(Field("size", &BoxCollider::size, FieldUse::Scene));
inline const ComponentFields kSphereColliderFields(Field("radius", &SphereCollider::radius, FieldUse::Scene));

template <class C>
std::shared_ptr<C> Collider::CloneAs() const {
  auto copy = std::make_shared<C>();
  kColliderFields.Copy(*this, *copy);
  copy->SetEnabled(Enabled());
  return copy;
}

}  // namespace engine
