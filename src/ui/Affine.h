#pragma once
// A 2D affine map of UI units: p' = (a*x + c*y + tx, b*x + d*y + ty). Elements compose one
// per level of the tree (see Element::LocalTransform); a map with no scale or rotation is a
// plain translation, and composing translations gives the same sums as adding the offsets.

#include <cmath>
#include <optional>

#include "engine/Math.h"

namespace ui {

struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
  engine::Vector2 Apply(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  engine::Vector2 Apply(engine::Vector2 p) const { return Apply(p.x, p.y); }
  // This map after `inner`: first inner, then this.
  Affine operator*(const Affine& inner) const {
    engine::Vector2 t = Apply(inner.tx, inner.ty);
    return {a * inner.a + c * inner.b,
            b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,
            b * inner.c + d * inner.d,
            t.x,
            t.y};
  }
  bool IsTranslation() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  // How much the map scales areas, as a length factor (1 for translations and rotations).
  float LengthScale() const { return std::sqrt(std::abs(a * d - b * c)); }
  // The inverse map, or nothing when the map squashes the plane (a scale of 0).
  std::optional<Affine> Inverse() const {
    float det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
};

}  // namespace ui
