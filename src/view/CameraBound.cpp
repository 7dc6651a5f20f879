/*
 * Computes the clamp corners from a rectangle's size and its object's transform, on waking, on
 * SetBound and after moves, and publishes the latest woken CameraBound through a static pointer;
 * ZoomBound shares that pointer pattern.
 */
#include "view/CameraBound.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"

CameraBound::~CameraBound() {
  // Only the current instance clears the pointer, so a newer one survives the old one's
  // destruction.
  if (instance == this) instance = nullptr;
}

void CameraBound::SetBound(engine::Rect bound) {
  _Bound = bound;
  ComputeCorners();
}

// Only the width and height count. Unrotated and unscaled at (5, 0, 0), a 20 by 10 bound gives
// (-5, 5, 0) and (15, -5, 0).
void CameraBound::ComputeCorners() {
  const engine::Transform& t = transform();
  engine::Vector3 half{-_Bound.width / 2, _Bound.height / 2, 0};
  engine::Vector3 v = t.Rotation().Rotate(engine::Vector3::Scale(t.LossyScale(), half));
  CameraClampTopLeftPosition = t.Position() + v;
  CameraClampBottomRightPosition = t.Position() - v;
}

void CameraBound::Configure(const nlohmann::json& f) {
  if (auto b = f.find("Bound"); b != f.end()) {
    if (!b->is_array() || b->size() != 4) throw std::invalid_argument("Bound is [x, y, width, height]");
    _Bound = {(*b)[0].get<float>(), (*b)[1].get<float>(), (*b)[2].get<float>(), (*b)[3].get<float>()};
  }
}

void CameraBound::OnWake() {
  instance = this;
  ComputeCorners();
}

// Runs after every frame step, so that a move made this frame shows in the corners the
// scripts read next frame.
void CameraBound::OnLateFrame() {
  engine::Transform& t = transform();
  if (!t.hasChanged) return;
  ComputeCorners();
  t.hasChanged = false;
}

ZoomBound::~ZoomBound() {
  if (instance == this) instance = nullptr;
}

void ZoomBound::Configure(const nlohmann::json& f) {
  _minZoomFactor = f.value("minZoomFactor", _minZoomFactor);
  _maxZoomFactor = f.value("maxZoomFactor", _maxZoomFactor);
}
