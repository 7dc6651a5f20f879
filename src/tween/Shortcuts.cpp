/*
 * Builds tweens for transforms, materials and audio sources from a getter, a setter and a link
 * that reports whether the thing still exists. The getters and setters of transforms and audio
 * sources hold plain references, so those tweens depend on the link ending them before the
 * reference goes stale. Material tweens hold a weak pointer instead and look it up on each use.
 * Every function returns the tween with its target and link already set, leaving further settings
 * to the caller.
 */
#include "tween/Shortcuts.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/Handles.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Material.h"
#include "tween/Tweens.h"

namespace tween {

// The weak pointer lets the link watch the object without keeping it alive. An object that no
// shared pointer owns gives an empty one, so its tween would die at the first link check.
void LinkTo(Tween& tween, const engine::SceneObject& object, const void* target) {
  std::weak_ptr<const engine::SceneObject> watch = object.weak_from_this();
  tween.SetTarget(target).SetLink([watch] {
    auto o = watch.lock();
    return o && !o->IsDestroyed();
  });
}

namespace {

// The link goes to the scene object because that is what gets destroyed, while the target is the
// transform itself, so looking up tweens by target finds them under the transform's address.
std::shared_ptr<Vector3Tween> OnTransform(engine::Transform& t, Vector3Tween::Getter get,
                                          Vector3Tween::Setter set, engine::Vector3 to, float seconds) {
  auto tween = To<engine::Vector3>(std::move(get), std::move(set), to, seconds);
  LinkTo(*tween, t.Object(), &t);
  return tween;
}

// A material is shared, not carried by one scene object: the tween holds it weakly and dies
// when it is destroyed or let go. The setter looks again each time, since a callback of this
// very frame may be what let it go.
template <class V>
std::shared_ptr<ValueTween<V>> OnMaterial(const std::shared_ptr<engine::Material>& m,
                                          std::function<V(const engine::Material&)> get,
                                          std::function<void(engine::Material&, V)> set, V to,
                                          float seconds) {
  if (!m) throw std::invalid_argument("a material tween needs a material");
  std::weak_ptr<engine::Material> watch = m;
  auto tween = To<V>([watch, get] { return get(*watch.lock()); },
                     [watch, set](V v) {
                       if (auto held = watch.lock()) set(*held, v);
                     },
                     to, seconds);
  // The target is only an address used as a key and does not keep the material alive.
  tween->SetTarget(m.get()).SetLink([watch] {
    auto held = watch.lock();
    return held && !held->IsDestroyed();
  });
  return tween;
}

}  // namespace

std::shared_ptr<ColorTween> MaterialColor(const std::shared_ptr<engine::Material>& m, std::string property,
                                          engine::Color to, float seconds) {
  // The property name is copied into both functions, since they run long after this call has
  // returned.
  return OnMaterial<engine::Color>(
      m, [property](const engine::Material& mat) { return mat.GetColor(property); },
      [property](engine::Material& mat, engine::Color c) { mat.SetColor(property, c); }, to, seconds);
}

std::shared_ptr<FloatTween> MaterialFloat(const std::shared_ptr<engine::Material>& m, std::string property,
                                          float to, float seconds) {
  return OnMaterial<float>(
      m, [property](const engine::Material& mat) { return mat.GetFloat(property); },
      [property](engine::Material& mat, float v) { mat.SetFloat(property, v); }, to, seconds);
}

std::shared_ptr<FloatTween> MaterialFade(const std::shared_ptr<engine::Material>& m, std::string property,
                                         float alpha, float seconds) {
  return OnMaterial<float>(
      m, [property](const engine::Material& mat) { return mat.GetColor(property).a; },
      [property](engine::Material& mat, float a) {
        // The colour is read afresh at each step and only its alpha replaced, so another tween may
        // change red, green and blue meanwhile. Fading (0.2, 0.4, 0.6, 1) linearly to 0 shows
        // (0.2, 0.4, 0.6, 0.5) halfway.
        engine::Color c = mat.GetColor(property);
        c.a = a;
        mat.SetColor(property, c);
      },
      alpha, seconds);
}

std::shared_ptr<FloatTween> Volume(engine::AudioSource& s, float to, float seconds) {
  auto tween = To<float>([&s] { return s.volume; }, [&s](float v) { s.volume = v; }, to, seconds);
  // The source may go before its scene object does.
  std::weak_ptr<engine::AudioSource> watch = engine::HandleOf(&s);
  tween->SetTarget(&s).SetLink([watch] {
    auto held = watch.lock();
    // The order matters: the source must still exist before it can be asked about itself or its
    // scene object.
    return held && !held->IsDestroyed() && !held->Object().IsDestroyed();
  });
  return tween;
}

std::shared_ptr<Vector3Tween> Move(engine::Transform& t, engine::Vector3 to, float seconds) {
  return OnTransform(
      t, [&t] { return t.Position(); }, [&t](engine::Vector3 p) { t.SetPosition(p); }, to, seconds);
}

std::shared_ptr<Vector3Tween> MoveLocal(engine::Transform& t, engine::Vector3 to, float seconds) {
  return OnTransform(
      t, [&t] { return t.LocalPosition(); }, [&t](engine::Vector3 p) { t.SetLocalPosition(p); }, to, seconds);
}

// Angles are plain numbers here, so going from 350 to 10 turns back through 180; a target of 370
// takes the short way of 20 degrees.
std::shared_ptr<Vector3Tween> Rotate(engine::Transform& t, engine::Vector3 toEuler, float seconds) {
  return OnTransform(
      t, [&t] { return t.LocalEulerAngles(); }, [&t](engine::Vector3 e) { t.SetLocalEulerAngles(e); },
      toEuler, seconds);
}

std::shared_ptr<Vector3Tween> Scale(engine::Transform& t, engine::Vector3 to, float seconds) {
  return OnTransform(
      t, [&t] { return t.LocalScale(); }, [&t](engine::Vector3 s) { t.SetLocalScale(s); }, to, seconds);
}

// Pitch comes from the height against the horizontal distance and yaw from x against z, so the
// length of the direction does not matter. For example (1, 0, 1) gives a yaw of 45 degrees and (0,
// 1, 1) a pitch of -45. Straight up has no horizontal part: the pitch is -90 and the yaw falls to
// 0.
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
  // Zero or less leaves the rotation alone; a value above 1 is passed on and makes SetLookAhead
  // throw.
  if (lookAhead > 0)
    tween->SetLookAhead(lookAhead,
                        [&t](engine::Vector3 direction) { t.SetRotation(FacingRotation(direction)); });
  LinkTo(*tween, t.Object(), &t);
  return tween;
}

}  // namespace tween
