#pragma once
// Ready-made tweens of the things games animate most: a transform's position, rotation and
// scale, and its motion along a path. Each targets the transform (for the controller's
// look-ups by target) and dies with the transform's scene object.
//
// Other kinds plug in the same way, in their own folder: build a tween on a getter and a
// setter and tie it to the scene object that carries the thing, for example a fade:
//
//   auto t = tween::To<float>([&e] { return e.Alpha(); }, [&e](float a) { e.SetAlpha(a); }, to, seconds);
//   tween::LinkTo(*t, e.Object(), &e);
//
// and bind that function for scripts beside the kind's other members.

#include <memory>
#include <vector>

#include "engine/Math.h"
#include "tween/PathTween.h"
#include "tween/ValueTween.h"

namespace engine {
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

// The rotation that faces `direction` (its forward axis +z, up +y).
engine::Quaternion FacingRotation(engine::Vector3 direction);

}  // namespace tween
