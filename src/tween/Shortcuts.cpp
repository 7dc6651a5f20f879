#include "tween/Shortcuts.h"

#include <cmath>
#include <numbers>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "tween/Tweens.h"

namespace tween {

void LinkTo(Tween& tween, const engine::SceneObject& object, const void* target) {
  std::weak_ptr<const engine::SceneObject> watch = object.weak_from_this();
  tween.SetTarget(target).SetLink([watch] {
    auto o = watch.lock();
    return o && !o->IsDestroyed();
  });
}

namespace {

std::shared_ptr<Vector3Tween> OnTransform(engine::Transform& t, Vector3Tween::Getter get,
                                          Vector3Tween::Setter set, engine::Vector3 to, float seconds) {
  auto tween = To<engine::Vector3>(std::move(get), std::move(set), to, seconds);
  LinkTo(*tween, t.Object(), &t);
  return tween;
}

}  // namespace

std::shared_ptr<Vector3Tween> Move(engine::Transform& t, engine::Vector3 to, float seconds) {
  return OnTransform(
      t, [&t] { return t.Position(); }, [&t](engine::Vector3 p) { t.SetPosition(p); }, to, seconds);
}

std::shared_ptr<Vector3Tween> MoveLocal(engine::Transform& t, engine::Vector3 to, float seconds) {
  return OnTransform(
      t, [&t] { return t.LocalPosition(); }, [&t](engine::Vector3 p) { t.SetLocalPosition(p); }, to, seconds);
}

std::shared_ptr<Vector3Tween> Rotate(engine::Transform& t, engine::Vector3 toEuler, float seconds) {
  return OnTransform(
      t, [&t] { return t.LocalEulerAngles(); }, [&t](engine::Vector3 e) { t.SetLocalEulerAngles(e); },
      toEuler, seconds);
}

std::shared_ptr<Vector3Tween> Scale(engine::Transform& t, engine::Vector3 to, float seconds) {
  return OnTransform(
      t, [&t] { return t.LocalScale(); }, [&t](engine::Vector3 s) { t.SetLocalScale(s); }, to, seconds);
}

engine::Quaternion FacingRotation(engine::Vector3 d) {
  constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  return engine::Quaternion::FromEuler(
      {-std::atan2(d.y, flat) * kRadToDeg, std::atan2(d.x, d.z) * kRadToDeg, 0});
}

std::shared_ptr<PathTween> MovePath(engine::Transform& t, std::vector<engine::Vector3> waypoints,
                                    float seconds, PathKind kind, float lookAhead) {
  auto tween = Path([&t] { return t.Position(); }, [&t](engine::Vector3 p) { t.SetPosition(p); },
                    std::move(waypoints), seconds, kind);
  if (lookAhead > 0)
    tween->SetLookAhead(lookAhead,
                        [&t](engine::Vector3 direction) { t.SetRotation(FacingRotation(direction)); });
  LinkTo(*tween, t.Object(), &t);
  return tween;
}

}  // namespace tween
