#pragma once
// The arithmetic a tween needs on each kind of value it animates: start + change * share,
// the change between two values and its size (for speed-based tweens).

#include <cmath>

#include "engine/Math.h"

namespace tween {

inline float Add(float a, float b) {
  return a + b;
}
inline float Sub(float a, float b) {
  return a - b;
}
inline float Mul(float a, float s) {
  return a * s;
}
inline float Size(float a) {
  return std::fabs(a);
}

inline engine::Vector2 Add(engine::Vector2 a, engine::Vector2 b) {
  return a + b;
}
inline engine::Vector2 Sub(engine::Vector2 a, engine::Vector2 b) {
  return a - b;
}
inline engine::Vector2 Mul(engine::Vector2 a, float s) {
  return a * s;
}
inline float Size(engine::Vector2 a) {
  return std::sqrt(a.x * a.x + a.y * a.y);
}

inline engine::Vector3 Add(engine::Vector3 a, engine::Vector3 b) {
  return a + b;
}
inline engine::Vector3 Sub(engine::Vector3 a, engine::Vector3 b) {
  return a - b;
}
inline engine::Vector3 Mul(engine::Vector3 a, float s) {
  return a * s;
}
inline float Size(engine::Vector3 a) {
  return a.Length();
}

inline engine::Color Add(engine::Color a, engine::Color b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline engine::Color Sub(engine::Color a, engine::Color b) {
  return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
inline engine::Color Mul(engine::Color a, float s) {
  return {a.r * s, a.g * s, a.b * s, a.a * s};
}
inline float Size(engine::Color a) {
  return std::sqrt(a.r * a.r + a.g * a.g + a.b * a.b + a.a * a.a);
}

}  // namespace tween
