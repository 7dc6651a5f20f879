#pragma once
// The size of the change a tween makes to each kind of value it animates, from which a
// speed-based tween works out its duration.

#include <cmath>

#include "engine/Math.h"

namespace tween {

inline float Size(float a) {
  return std::fabs(a);
}
inline float Size(engine::Vector2 a) {
  return a.Length();
}
inline float Size(engine::Vector3 a) {
  return a.Length();
}
inline float Size(engine::Color a) {
  return std::sqrt(a.r * a.r + a.g * a.g + a.b * a.b + a.a * a.a);
}

}  // namespace tween
