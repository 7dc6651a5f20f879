#pragma once
// CameraBound and ZoomBound: values the scripts read to limit the map camera. CameraBound
// turns a rectangle centred on its object into two world-space clamp corners, kept up to
// date as the object moves; ZoomBound holds the zoom factor limits.
//
// Scene-file fields: CameraBound "Bound" [x, y, width, height]; ZoomBound "minZoomFactor",
// "maxZoomFactor".

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

class CameraBound : public engine::Component {
 public:
  static inline CameraBound* instance = nullptr;

  engine::Rect _Bound;
  engine::Vector3 CameraClampTopLeftPosition;
  engine::Vector3 CameraClampBottomRightPosition;

  ~CameraBound() override;
  engine::Rect Bound() const { return _Bound; }
  void SetBound(engine::Rect bound);

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"Bound"}; }

 protected:
  void OnWake() override;
  void OnLateFrame() override;

 private:
  void ComputeCorners();
};

class ZoomBound : public engine::Component {
 public:
  static inline ZoomBound* instance = nullptr;

  float _minZoomFactor = 0;
  float _maxZoomFactor = 0;

  ~ZoomBound() override;
  float MinZoomFactor() const { return _minZoomFactor; }
  void SetMinZoomFactor(float value) { _minZoomFactor = value; }
  float MaxZoomFactor() const { return _maxZoomFactor; }
  void SetMaxZoomFactor(float value) { _maxZoomFactor = value; }

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"minZoomFactor", "maxZoomFactor"}; }

 protected:
  void OnWake() override { instance = this; }
};
