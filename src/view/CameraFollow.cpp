/*
 * Moves a camera after a target by easing two stored values, the look point and the distance, and
 * placing the camera from them. OnStart turns the configured paths into weak handles, and OnFrame
 * does nothing unless both still lead to live objects. SetTarget may switch the target between
 * frames; it rewrites lookPos so that the next OnFrame continues from the right view.
 */
#include "view/CameraFollow.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Handles.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/render/Camera.h"
#include "view/SceneRef.h"

using engine::Transform;
using engine::Vector3;

namespace {

constexpr float kSmoothTime = 0.15f;
constexpr float kDistanceTolerance = 0.001f;

// Whether the spring's step ended past the goal, where it stops (a float also stops on a step
// that ends exactly at the goal).
bool Overshot(float current, float goal, float output) {
  // Works in both directions: from 10 to 50 an output of 51 gives true == true, and from 50 to 10
  // an output of 9 gives false == false.
  return (goal - current > 0) == (output > goal);
}
bool Overshot(Vector3 current, Vector3 goal, Vector3 output) {
  return Vector3::Dot(goal - current, output - goal) > 0;
}

}  // namespace

// The critically damped spring in its usual closed form (a cubic fit of exp(-omega dt)),
// stopping at the goal instead of overshooting it.
template <typename Value>
Value CameraFollow::SmoothDamp(Value current, Value goal, Value& velocity, float smoothTime,
                               float deltaTime) {
  // The lower limit keeps the division below from dividing by zero.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Value change = current - goal;
  // Example from 10 to 50 at rest, with smoothTime 0.15 and deltaTime 0.015: omega is 13.33, x
  // 0.2, decay about 0.819, change -40 and temp -8, so the output is 50 - 48 * 0.819, about 10.69.
  Value temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * decay;
  Value output = goal + (change + temp) * decay;
  if (Overshot(current, goal, output)) {
    output = goal;
    velocity = {};
  }
  return output;
}

// The template body is in a .cpp file, so other files can link only these two forms. Another value
// type needs a line here and its own Overshot.
template float CameraFollow::SmoothDamp(float, float, float&, float, float);
template Vector3 CameraFollow::SmoothDamp(Vector3, Vector3, Vector3&, float, float);

void CameraFollow::Configure(const nlohmann::json& f) {
  targetPath_ = f.value("target", targetPath_);
  cameraPath_ = f.value("camTransform", cameraPath_);
  kCameraFollowFields.Read(f, *this);
}

std::vector<std::string> CameraFollow::SceneKeys() {
  return engine::SceneKeysOf({"target", "camTransform"}, kCameraFollowFields);
}

void CameraFollow::OnStart() {
  if (auto* o = targetPath_.empty() ? nullptr : view::FindObjectByPath(targetPath_))
    target = HandleOf(o->transform());
  if (auto* o = cameraPath_.empty() ? nullptr : view::FindObjectByPath(cameraPath_))
    camTransform = HandleOf(o->transform());
  // A camera set before the start, or found by path, is kept.
  if (camTransform.expired())
    if (engine::Camera* main = engine::Camera::main()) camTransform = HandleOf(main->transform());
}

Transform* CameraFollow::LiveTarget() const {
  auto t = target.lock();
  return t && !t->Object().IsDestroyed() ? t.get() : nullptr;
}

Transform* CameraFollow::LiveCamera() const {
  auto t = camTransform.lock();
  return t && !t->Object().IsDestroyed() ? t.get() : nullptr;
}

// The velocity is taken by value, so the speed the spring computes is dropped after the step.
// Within 0.001 of followDistance the wheel has no effect.
void CameraFollow::EaseDistance(float velocity) {
  if (std::abs(curdistance - followDistance) > kDistanceTolerance)
    curdistance = SmoothDamp(curdistance, followDistance, velocity, kSmoothTime, engine::Time::deltaTime);
}

void CameraFollow::OnFrame() {
  float wheel = engine::Input::GetAxis("Mouse ScrollWheel");
  Transform* followed = LiveTarget();
  Transform* camera = LiveCamera();
  if (!followed || !camera) return;
  Vector3 goal = followed->Position() + Vector3{0, followHeight, 0};
  if (!(lookPos == goal))
    lookPos = SmoothDamp(lookPos, goal, moveSpeed, kSmoothTime, engine::Time::deltaTime);
  EaseDistance(wheel);
  // The offset runs along the camera's own backward axis: unrotated and at distance 10, the camera
  // sits at lookPos + (0, 0, -10).
  camera->SetPosition(lookPos + camera->Rotation().Rotate({0, 0, -curdistance}));
}

void CameraFollow::SetTarget(Transform* newTarget, bool isInstant) {
  if (!newTarget) throw std::invalid_argument("CameraFollow.SetTarget: the target is null");
  target = HandleOf(*newTarget);
  if (!LiveCamera())
    if (engine::Camera* main = engine::Camera::main()) camTransform = HandleOf(main->transform());
  Transform* camera = LiveCamera();
  if (!camera) return;
  if (!isInstant) {
    // This inverts the placement in OnFrame, so the view stays where it is now and glides to the
    // new target from there.
    lookPos = camera->Position() + camera->Rotation().Rotate({0, 0, curdistance});
    return;
  }
  // Even an instant switch moves the distance by one spring step only.
  EaseDistance(engine::Input::GetAxis("Mouse ScrollWheel"));
  // The look point goes to the goal with the camera, so the next frames hold the new view
  // instead of gliding back from the old look point.
  lookPos = newTarget->Position() + Vector3{0, followHeight, 0};
  camera->SetPosition(lookPos + camera->Rotation().Rotate({0, 0, -curdistance}));
}
