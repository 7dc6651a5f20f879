#include "engine/Math.h"

#include <numbers>

namespace engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

Quaternion AxisAngle(Vector3 axis, float radians) {
  float s = std::sin(radians / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2)};
}
}  // namespace

Quaternion Quaternion::FromEuler(Vector3 d) {
  return AxisAngle({0, 1, 0}, d.y * kDegToRad) * AxisAngle({1, 0, 0}, d.x * kDegToRad) *
         AxisAngle({0, 0, 1}, d.z * kDegToRad);
}

Vector3 Quaternion::ToEuler() const {
  // Inverse of FromEuler's y * x * z order.
  float sinX = 2 * (w * x - y * z);
  sinX = sinX > 1 ? 1 : (sinX < -1 ? -1 : sinX);
  float ex = std::asin(sinX);
  float ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
  float ez = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z));
  auto deg = [](float r) {
    float v = r / kDegToRad;
    return v < 0 ? v + 360 : v;
  };
  return {deg(ex), deg(ey), deg(ez)};
}

}  // namespace engine
