// Raycasts on the collision world: nearest hits, layer masks, distances, activity, moved
// and destroyed colliders, and each collider shape.

#include <gtest/gtest.h>

#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"

using namespace engine;

namespace {

// Casts rays into a world that is emptied before and after each case, so colliders from one case
// cannot be hit in the next. Cases place colliders, cast mostly along the shared downward ray from
// y = 10, and compare the collider, point or distance found. They then move, disable, relayer or
// destroy the collider and cast again, with no refresh call in between except where a destroyed
// object needs a player step.
class RaycastTest : public ::testing::Test {
 protected:
  void SetUp() override { World::Get().Reset(); }
  void TearDown() override { World::Get().Reset(); }

  // Position and layer are set before the collider is added, so it starts out where the case wants
  // it.
  template <class C>
  C* Place(const char* name, Vector3 position, int layer = 0) {
    auto object = SceneObject::Create(name);
    object->transform().SetPosition(position);
    object->SetLayer(layer);
    return object->AddComponent<C>();
  }

  // With this origin and direction the distance to a hit is 10 minus the y of the point.
  const Ray down{{0, 10, 0}, {0, -1, 0}};
};

TEST_F(RaycastTest, NearestHitWithPointAndDistance) {
  auto* low = Place<BoxCollider>("low", {0, 0, 0});
  auto* high = Place<BoxCollider>("high", {0, 3, 0});
  auto hit = Physics::Raycast(down, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, high);
  // A box of side 1 centred at y 3 has its top at 3.5, which is 10 - 3.5 = 6.5 from the origin.
  EXPECT_NEAR(hit->point.y, 3.5f, 1e-4);
  EXPECT_NEAR(hit->distance, 6.5f, 1e-4);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4);
  EXPECT_FALSE(Physics::Raycast(down, 6.4f));  // short of the top face
  high->SetEnabled(false);
  ASSERT_TRUE(Physics::Raycast(down, 100));
  EXPECT_EQ(Physics::Raycast(down, 100)->collider, low);
  // Switching off the whole object must hide its collider just as disabling the component did
  // above.
  low->Object().SetActive(false);
  EXPECT_FALSE(Physics::Raycast(down, 100));
}

TEST_F(RaycastTest, LayerMaskSelectsColliders) {
  Place<BoxCollider>("zone", {0, 3, 0}, 8);
  auto* ground = Place<BoxCollider>("ground", {0, 0, 0}, 9);
  // Bit n of the mask selects layer n, so the ray passes through the nearer zone on layer 8.
  EXPECT_EQ(Physics::Raycast(down, 100, 1 << 9)->collider, ground);
  EXPECT_EQ(Physics::Raycast(down, 100, (1 << 8) | (1 << 9))->collider->Object().Name(), "zone");
  EXPECT_FALSE(Physics::Raycast(down, 100, 1 << 3));
  ground->Object().SetLayer(3);  // a layer change counts at once
  EXPECT_EQ(Physics::Raycast(down, 100, 1 << 3)->collider, ground);
}

TEST_F(RaycastTest, MovedScaledAndDestroyedCollidersAreSeen) {
  auto* box = Place<BoxCollider>("box", {0, 0, 0});
  ASSERT_TRUE(Physics::Raycast(down, 100));
  box->transform().SetPosition({5, 0, 0});
  EXPECT_FALSE(Physics::Raycast(down, 100));
  box->transform().SetLocalScale({12, 2, 1});  // now reaches from x -1 to 11, y -1 to 1
  auto hit = Physics::Raycast(down, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 1.0f, 1e-4);
  Player player{Player::Settings{}};
  // The object is gone for raycasts after the next player step, so the step must come before the
  // checks.
  SceneObject::Destroy(&box->Object());
  player.Step();
  EXPECT_FALSE(Physics::Raycast(down, 100));
  EXPECT_EQ(Physics::ColliderCount(), 0);
}

TEST_F(RaycastTest, SphereAndMeshShapes) {
  auto ball = SceneObject::Create("sphere");
  ball->SetActive(false);  // shapes are made when colliders join the world, as they wake
  auto* sphere = ball->AddComponent<SphereCollider>();
  // The top of the sphere is at centre plus radius, 1 + 2 = 3.
  sphere->center = {0, 1, 0};
  sphere->radius = 2;
  ball->SetActive(true);
  auto hit = Physics::Raycast(down, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 3.0f, 1e-3);
  SceneObject::DestroyImmediate(&sphere->Object());

  auto bare = SceneObject::Create("bare");
  bare->AddComponent<MeshCollider>();
  EXPECT_EQ(Physics::ColliderCount(), 0);  // no mesh: left out, with an error

  auto ground = SceneObject::Create("ground");
  ground->SetActive(false);  // colliders join the world when they wake
  ground->transform().SetLocalScale({10, 1, 10});
  ground->transform().SetPosition({0, -2, 0});
  ground->AddComponent<MeshCollider>()->sharedMesh = Mesh::Plane();
  ground->SetActive(true);
  EXPECT_EQ(Physics::ColliderCount(), 1);
  hit = Physics::Raycast({{4, 10, 4}, {0, -1, 0}}, 100);  // inside the scaled plane
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, -2.0f, 1e-4);
  EXPECT_FALSE(Physics::Raycast({{6, 10, 0}, {0, -1, 0}}, 100));  // beyond its edge
}

TEST_F(RaycastTest, ZeroOrNegativeDistanceHitsNothing) {
  Place<BoxCollider>("box", {0, 0, 0});
  EXPECT_FALSE(Physics::Raycast(down, 0));
  EXPECT_FALSE(Physics::Raycast(down, -5));
  // A ray without a direction also finds nothing, although its length would reach the box.
  EXPECT_FALSE(Physics::Raycast({{0, 10, 0}, {0, 0, 0}}, 100));
}

}  // namespace
