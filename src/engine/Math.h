#pragma once
// Small value types of the engine: vectors, a rotation quaternion, a colour, a rectangle, a ray,
// an axis-aligned box.

#include <algorithm>
#include <cmath>

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector2, Vector2) = default;
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
  float Length() const { return std::sqrt(Dot(*this, *this)); }
  // The vector scaled to length 1; the zero vector stays zero.
  Vector2 Normalized() const {
    float length = Length();
    return length > 1e-6f ? *this * (1 / length) : Vector2{};
  }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vector3, Vector3) = default;
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
  float Length() const { return std::sqrt(Dot(*this, *this)); }
  // The vector scaled to length 1; the zero vector stays zero.
  Vector3 Normalized() const {
    float length = Length();
    return length > 1e-6f ? *this * (1 / length) : Vector3{};
  }
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  friend bool operator==(Quaternion, Quaternion) = default;

  // Rotation by Euler angles in degrees, applied z, then x, then y.
  static Quaternion FromEuler(Vector3 degrees);
  Vector3 ToEuler() const;
  // Rotation by `degrees` about `axis` (any length; a zero axis gives no rotation).
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // The rotation that turns +z towards `forward` and +y as near `up` as that allows; no
  // rotation for a zero forward; when the two are parallel world up stands in for up.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0});
  // Along the shorter arc, t clamped to 0..1; Lerp blends the components and normalises.
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // The angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);
  Quaternion Normalized() const;
  Quaternion Inverse() const { return {-x, -y, -z, w}; }
  friend Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  Vector3 Rotate(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
  }
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(Color, Color) = default;
  // Component-wise, alpha included.
  friend Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
  friend Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
  friend Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
  friend Color operator*(Color x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
  static Color Lerp(Color from, Color to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }
};

// A rectangle by its lower-left corner and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(Rect, Rect) = default;
};

// A half-line; the direction has unit length.
struct Ray {
  Vector3 origin;
  Vector3 direction{0, 0, 1};
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box by its centre and half-size; points on the faces are inside.
struct Bounds {
  Vector3 center;
  Vector3 extents;
  friend bool operator==(Bounds, Bounds) = default;

  static Bounds FromMinMax(Vector3 min, Vector3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  Vector3 Size() const { return extents * 2; }
  Vector3 Min() const { return center - extents; }
  Vector3 Max() const { return center + extents; }
  bool Contains(Vector3 p) const;
  bool Intersects(const Bounds& other) const;
  // Grows the box to take in the point or box.
  void Encapsulate(Vector3 p);
  void Encapsulate(const Bounds& other);
};

}  // namespace engine
