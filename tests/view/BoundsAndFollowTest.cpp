// CameraBound corners, ZoomBound values, and CameraFollow's easing, distance and targets.

#include <nlohmann/json.hpp>

#include "MapFixture.h"
#include "engine/Time.h"
#include "view/CameraBound.h"
#include "view/CameraFollow.h"

using engine::Vector3;

namespace {

// Each component is compared on its own with an absolute tolerance, so a failure shows which axis
// is off.
void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class BoundsAndFollowTest : public viewtest::MapFixture {};

// The corners lie half the width and height away from the object: at x 5, a 20 by 10 bound runs
// from -5 to 15 across and from 5 to -5 down. SetBound fills them at once, while later changes of
// the transform wait for the frame.
TEST_F(BoundsAndFollowTest, BoundCornersFollowTheObjectOnTheLateStep) {
  auto object = engine::SceneObject::Create("bound");
  object->transform().SetPosition({5, 0, 0});
  auto* bound = object->AddComponent<CameraBound>();
  bound->SetBound({123, -7, 20, 10});  // x and y make no difference
  EXPECT_EQ(CameraBound::instance, bound);
  ExpectNear(bound->CameraClampTopLeftPosition, {-5, 5, 0});
  ExpectNear(bound->CameraClampBottomRightPosition, {15, -5, 0});
  object->transform().SetLocalScale({2, 1, 1});
  object->transform().SetLocalEulerAngles({0, 0, 90});
  ExpectNear(bound->CameraClampTopLeftPosition, {-5, 5, 0});  // not before the late step
  Frame();
  // Scale applies first, then rotation, then position: the local corner (-10, 5) becomes (-20, 5),
  // turns by 90 degrees to (-5, -20) and shifts by 5 to (0, -20).
  ExpectNear(bound->CameraClampTopLeftPosition, {0, -20, 0});
  ExpectNear(bound->CameraClampBottomRightPosition, {10, 20, 0});
  // The frame that recomputes the corners also leaves the transform's change flag cleared.
  EXPECT_FALSE(object->transform().hasChanged);
  bound->Configure(nlohmann::json::parse(R"({"Bound": [1, 2, 3, 4]})"));
  EXPECT_EQ(
      (std::vector<float>{bound->Bound().x, bound->Bound().y, bound->Bound().width, bound->Bound().height}),
      (std::vector<float>{1, 2, 3, 4}));
  // Three numbers are refused, not filled up with a default height.
  EXPECT_THROW(bound->Configure(nlohmann::json::parse(R"({"Bound": [1, 2, 3]})")), std::invalid_argument);
}

TEST_F(BoundsAndFollowTest, ZoomBoundHoldsItsValues) {
  auto* zoom = engine::SceneObject::Create("zoom")->AddComponent<ZoomBound>();
  zoom->SetMinZoomFactor(0.5f);
  zoom->SetMaxZoomFactor(3);
  EXPECT_EQ(ZoomBound::instance, zoom);
  EXPECT_EQ(zoom->MinZoomFactor(), 0.5f);
  EXPECT_EQ(zoom->MaxZoomFactor(), 3.0f);
  zoom->Configure({{"minZoomFactor", 0.25f}, {"maxZoomFactor", 4}});
  EXPECT_EQ(zoom->MinZoomFactor(), 0.25f);
  EXPECT_EQ(zoom->MaxZoomFactor(), 4.0f);
}

TEST_F(BoundsAndFollowTest, FollowEasesTowardsTheTargetAndStopsWhenItIsGone) {
  auto target = engine::SceneObject::Create("train");
  target->transform().SetPosition({10, 0, 0});
  auto* follow = engine::SceneObject::Create("follow")->AddComponent<CameraFollow>();
  follow->curdistance = follow->followDistance = 20;
  Frame();  // start: the main camera's transform
  follow->SetTarget(&target->transform(), false);
  // The camera stands at z -10 and the distance is 20, so the look point starts 20 ahead of it, at
  // z 10.
  ExpectNear(follow->lookPos, {0, 0, 10});  // where the camera looked
  Frame();
  // Omega is 2 / 0.15 = 13.33, which times 1/60 gives 0.222 and a decay of 0.801; 10 - 12.222 *
  // 0.801 is 0.2105.
  EXPECT_NEAR(follow->lookPos.x, 0.2105f, 1e-4);  // a 0.15 s spring's first 1/60 s step
  for (int i = 0; i < 120; ++i) Frame();
  // Two seconds are over 13 spring times, enough to close the gap. The look point settles 1.6
  // above the target's position, and the camera 20 behind that.
  ExpectNear(follow->lookPos, {10, 1.6f, 0}, 1e-3f);
  ExpectNear(camera->transform().Position(), {10, 1.6f, -20}, 1e-3f);
  EXPECT_EQ(follow->curdistance, 20.0f);  // within 0.001 of the wanted distance: unchanged
  Vector3 before = camera->transform().Position();
  engine::SceneObject::Destroy(target.get());
  Frame();
  // The local handle still reaches the destroyed object's transform. A follower that went on
  // reading it would now ease towards x 50, so the exact comparison below would fail.
  target->transform().SetPosition({50, 0, 0});
  Frame();
  EXPECT_EQ(camera->transform().Position(), before);
}

TEST(SmoothDampTest, OneStepOfTheSpringMatchesItsClosedForm) {
  // omega 2, dt 0.5: decay 1 / (1 + 1 + 0.48 + 0.235), the output and velocity 20 * decay.
  float velocity = 0;
  EXPECT_NEAR(CameraFollow::SmoothDamp(10.0f, 0.0f, velocity, 1, 0.5f), 7.3665f, 1e-4);
  EXPECT_NEAR(velocity, -7.3665f, 1e-4);
  Vector3 velocity3;
  ExpectNear(CameraFollow::SmoothDamp(Vector3{10, 0, 0}, Vector3{}, velocity3, 1, 0.5f), {7.3665f, 0, 0});
  ExpectNear(velocity3, {-7.3665f, 0, 0});
  velocity = 100;  // a step that would pass the goal stops on it
  // Without the stop, the step would land near 18.7: 1 + (-1 + 49) * 0.368. The velocity is zeroed
  // too, so the next step does not start by leaving the goal.
  EXPECT_EQ(CameraFollow::SmoothDamp(0.0f, 1.0f, velocity, 1, 0.5f), 1);
  EXPECT_EQ(velocity, 0);
}

TEST_F(BoundsAndFollowTest, AnInstantTargetPlacesTheCameraAndKeepsItThere) {
  auto target = engine::SceneObject::Create("train");
  target->transform().SetPosition({30, 0, 0});
  auto* follow = engine::SceneObject::Create("follow")->AddComponent<CameraFollow>();
  follow->curdistance = follow->followDistance = 10;
  Frame();
  // The camera is placed inside the call, so the position is checked before another frame runs.
  follow->SetTarget(&target->transform(), true);
  ExpectNear(camera->transform().Position(), {30, 1.6f, -10});
  ExpectNear(follow->lookPos, {30, 1.6f, 0});
  Frame();
  Frame();
  ExpectNear(camera->transform().Position(), {30, 1.6f, -10});  // no glide back to the old view
}

TEST_F(BoundsAndFollowTest, TheWheelStartsTheDistanceEasing) {
  auto target = engine::SceneObject::Create("train");
  auto* follow = engine::SceneObject::Create("follow")->AddComponent<CameraFollow>();
  follow->curdistance = 10;
  follow->followDistance = 10.01f;
  Frame();
  follow->SetTarget(&target->transform(), false);
  Frame();
  EXPECT_GT(follow->curdistance, 10);  // eases out: 0.01 is past the tolerance of 0.001
  // Back to 10, so that the check below measures the wheel alone and not what the previous frame
  // eased out.
  follow->curdistance = 10;
  Frame([] { engine::Input::Scroll(-100); });  // the wheel's velocity pulls in first
  EXPECT_LT(follow->curdistance, 10);
}

}  // namespace
