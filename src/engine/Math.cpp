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
  // Inverse of FromEuler's y * x * z order, from the rotation matrix's entries.
  float sinX = 2 * (w * x - y * z);
  sinX = sinX > 1 ? 1 : (sinX < -1 ? -1 : sinX);
  const float zx = 2 * (w * z + x * y), zy = 1 - 2 * (x * x + z * z);
  const float cosX = std::sqrt(zx * zx + zy * zy);
  float ex = std::atan2(sinX, cosX), ey, ez;
  if (cosX > 5e-4f) {
    ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
    ez = std::atan2(zx, zy);
  } else {
    // Pitched straight up or down, y and z turn about the same axis: y takes all of it.
    ey = std::atan2(2 * (w * y - x * z), 1 - 2 * (y * y + z * z));
    ez = 0;
  }
  auto deg = [](float r) {
    float v = r / kDegToRad;
    if (v < 0) v += 360;
    // In [0, 360): a tiny negative angle rounds up to 360 above, and -0 reads as 0.
    return v >= 360 ? 0.0f : v + 0.0f;
  };
  return {deg(ex), deg(ey), deg(ez)};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 unit = axis.Normalized();
  if (unit == Vector3{}) return {};
  return AxisAngle(unit, degrees * kDegToRad);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 z = forward.Normalized();
  if (z == Vector3{}) return {};
  Vector3 x = Vector3::Cross(up, z).Normalized();
  // Up parallel to forward: world up stands in, and for a forward straight up or down the
  // right side stays world x (a pure pitch).
  if (x == Vector3{}) x = Vector3::Cross({0, 1, 0}, z).Normalized();
  if (x == Vector3{}) x = {1, 0, 0};
  Vector3 y = Vector3::Cross(z, x);
  // The rotation matrix has columns x, y, z.
  float trace = x.x + y.y + z.z;
  Quaternion q;
  if (trace > 0) {
    float s = std::sqrt(trace + 1) * 2;
    q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
  } else if (x.x > y.y && x.x > z.z) {
    float s = std::sqrt(1 + x.x - y.y - z.z) * 2;
    q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
  } else if (y.y > z.z) {
    float s = std::sqrt(1 + y.y - x.x - z.z) * 2;
    q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
  } else {
    float s = std::sqrt(1 + z.z - x.x - y.y) * 2;
    q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
  }
  return q.Normalized();
}

Quaternion Quaternion::Normalized() const {
  float length = std::sqrt(Dot(*this, *this));
  if (length < 1e-6f) return {};
  return {x / length, y / length, z / length, w / length};
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
      .Normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float cosTheta = Dot(a, b);
  if (cosTheta < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cosTheta = -cosTheta;
  }
  // Nearly the same rotation: the arc is a line.
  if (cosTheta > 0.9995f) return Lerp(a, b, t);
  float theta = std::acos(cosTheta);
  float sinTheta = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / sinTheta, wb = std::sin(t * theta) / sinTheta;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .Normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::min(std::abs(Dot(a.Normalized(), b.Normalized())), 1.0f);
  return 2 * std::acos(d) / kDegToRad;
}

bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = Min(), hi = Max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 lo = Min(), hi = Max(), olo = o.Min(), ohi = o.Max();
  return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
}

void Bounds::Encapsulate(Vector3 p) {
  Vector3 lo = Min(), hi = Max();
  *this = FromMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                     {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
}

void Bounds::Encapsulate(const Bounds& other) {
  Encapsulate(other.Min());
  Encapsulate(other.Max());
}

}  // namespace engine
