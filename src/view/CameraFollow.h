#pragma once
// CameraFollow: keeps a camera followDistance behind a target, looking at a point
// followHeight above it; both the look point and the distance ease with a critically damped
// spring (smooth time 0.15 s), the distance starting each frame from the scroll wheel.
// The camera's rotation is never changed.
//
// Scene-file fields: "target", "camTransform" (object paths), "followHeight", "curdistance",
// "followDistance".

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/Math.h"

namespace engine {
class Transform;
}

class CameraFollow : public engine::Component {
 public:
  std::weak_ptr<engine::Transform> target;
  std::weak_ptr<engine::Transform> camTransform;
  engine::Vector3 lookPos;
  engine::Vector3 moveSpeed;
  float followHeight = 1.6f;
  float curdistance = 10;
  float followDistance = 50;

  // Throws std::invalid_argument for a null target.
  void SetTarget(engine::Transform* target, bool isInstant);

  // The spring both easings use (on a float and on an engine::Vector3): moves `current`
  // toward `goal`, updating `velocity`.
  template <typename Value>
  static Value SmoothDamp(Value current, Value goal, Value& velocity, float smoothTime, float deltaTime);

  // Reads "target" and "camTransform" (object paths) and the plain settings (kCameraFollowFields).
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  engine::Transform* LiveTarget() const;
  engine::Transform* LiveCamera() const;
  void EaseDistance(float velocity);

  std::string targetPath_, cameraPath_;
};

// "lookPos" is for scripts only, so it is bound beside these.
inline const engine::ComponentFields kCameraFollowFields(
    engine::Field("followHeight", &CameraFollow::followHeight),
    engine::Field("curdistance", &CameraFollow::curdistance),
    engine::Field("followDistance", &CameraFollow::followDistance));
