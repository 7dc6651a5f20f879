#pragma once
// Ready-made tweens of the things games animate most: a transform's position, rotation and
// scale, and its motion along a path; a material's colours and floats by property name; an
// audio source's volume. Each targets what it animates (for the controller's look-ups by
// target) and dies with it: with the scene object of a transform or an audio source, with a
// material once it is destroyed or nothing else holds it.
//
// Other kinds plug in the same way, in their own folder: build a tween on a getter and a
// setter and tie it to the scene object that carries the thing, for example a lamp component's
// brightness:
//
//   auto t = tween::To<float>([&l] { return l.brightness; }, [&l](float b) { l.brightness = b; }, to, s);
//   tween::LinkTo(*t, l.Object(), &l);
//
// and bind that function for scripts beside the kind's other members.

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "tween/PathTween.h"
#include "tween/ValueTween.h"

namespace engine {
class AudioSource;
class Material;
class SceneObject;
class Transform;
}  // namespace engine

namespace tween {

// Targets `target` and kills the tween once `object` is destroyed.
void LinkTo(Tween& tween, const engine::SceneObject& object, const void* target);

std::shared_ptr<Vector3Tween> Move(engine::Transform& t, engine::Vector3 to, float seconds);
std::shared_ptr<Vector3Tween> MoveLocal(engine::Transform& t, engine::Vector3 to, float seconds);
// To local Euler angles (degrees), each angle interpolated on its own: 0 to 360 is one turn.
std::shared_ptr<Vector3Tween> Rotate(engine::Transform& t, engine::Vector3 toEuler, float seconds);
std::shared_ptr<Vector3Tween> Scale(engine::Transform& t, engine::Vector3 to, float seconds);
// Along a path in world space. With a look-ahead the transform turns to face where it goes.
std::shared_ptr<PathTween> MovePath(engine::Transform& t, std::vector<engine::Vector3> waypoints,
                                    float seconds, PathKind kind = PathKind::Linear, float lookAhead = 0);

// A material's colour or float property (a missing one starts from opaque black or 0), or
// only the alpha of a colour property.
std::shared_ptr<ColorTween> MaterialColor(const std::shared_ptr<engine::Material>& m, std::string property,
                                          engine::Color to, float seconds);
std::shared_ptr<FloatTween> MaterialFloat(const std::shared_ptr<engine::Material>& m, std::string property,
                                          float to, float seconds);
std::shared_ptr<FloatTween> MaterialFade(const std::shared_ptr<engine::Material>& m, std::string property,
                                         float alpha, float seconds);
std::shared_ptr<FloatTween> Volume(engine::AudioSource& s, float to, float seconds);

// The rotation that faces `direction` (its forward axis +z, up +y).
engine::Quaternion FacingRotation(engine::Vector3 direction);

}  // namespace tween
