#pragma once
// Cameras: a perspective or orthographic projection from the scene object's placement
// (looking along its +z, up its +y), a viewport rectangle in 0..1 of the target, a culling
// mask of layers, a depth-texture mode, and a target: a render texture or the screen.
// Conversions: world and screen (pixels of the target, origin bottom left, z the distance
// in front of the camera), viewport (0..1 across the camera's rectangle), and screen rays.
//
// Scene-file fields: "orthographic", "fieldOfView", "orthographicSize", "nearClipPlane",
// "farClipPlane", "rect" [x, y, w, h], "cullingMask" (a number, or a list of layer names),
// "depthTextureMode" ("None" | "Depth"), "backgroundColor" [r, g, b(, a)], "depth".

#include <memory>

#include <glm/mat4x4.hpp>

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/Math.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace engine {

class Schema;

enum class DepthTextureMode { None, Depth };

class Camera : public Component {
 public:
  bool orthographic = false;
  float fieldOfView = 60;  // vertical, degrees
  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Rect rect{0, 0, 1, 1};
  int cullingMask = -1;
  DepthTextureMode depthTextureMode = DepthTextureMode::None;
  std::shared_ptr<RenderTexture> targetTexture;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  float depth = 0;  // cameras render in increasing depth

  // The first enabled camera on an active object tagged "MainCamera", or nullptr.
  static Camera* main();

  int TargetWidth() const;
  int TargetHeight() const;
  Rect PixelRect() const;
  float Aspect() const;
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  // z is the distance in front of the camera.
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // From the near plane through the point (z ignored).
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // Renders now into the target (with the post effects on its object); nothing without GL.
  void Render();
  // The depth of the last render, when depthTextureMode is Depth (0 otherwise).
  unsigned DepthTexture() const { return depthTexture_; }

  void Configure(const nlohmann::json& fields) override;
  std::shared_ptr<Component> Clone() const override;
  static std::vector<std::string> SceneKeys();
  ~Camera() override;

 private:
  friend class RenderSystem;
  unsigned depthTexture_ = 0;
  int depthTextureWidth_ = 0, depthTextureHeight_ = 0;
};

// The plain settings; Configure reads "rect", "cullingMask", "depthTextureMode" and
// "backgroundColor" itself.
inline const ComponentFields kCameraFields(Field("orthographic", &Camera::orthographic),
                                           Field("fieldOfView", &Camera::fieldOfView),
                                           Field("orthographicSize", &Camera::orthographicSize),
                                           Field("nearClipPlane", &Camera::nearClipPlane),
                                           Field("farClipPlane", &Camera::farClipPlane),
                                           Field("depth", &Camera::depth));

// The scene's directional light: it shines along its object's +z.
// Scene-file fields: "color" [r, g, b], "intensity".
class Light : public Component {
 public:
  Color color{1, 0.96f, 0.88f, 1};
  float intensity = 1;
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
};

inline const ComponentFields kLightFields(Field("color", &Light::color, FieldUse::SceneAndScript,
                                                [](const nlohmann::json& value, const char*) {
                                                  return ColorFromJson(value);
                                                }),
                                          Field("intensity", &Light::intensity));

// Scene-wide lighting and fog, set from a scene file's "renderSettings" section:
//   { "ambientLight": [r, g, b], "fog": true, "fogColor": [r, g, b], "fogStartDistance": 30,
//     "fogEndDistance": 200 }
struct RenderSettings {
  static inline Color ambientLight{0.35f, 0.35f, 0.4f, 1};
  static inline bool fog = false;
  static inline Color fogColor{0.7f, 0.75f, 0.8f, 1};
  static inline float fogStartDistance = 30;
  static inline float fogEndDistance = 200;
  // Throws std::invalid_argument for malformed values.
  static void Configure(const nlohmann::json& section);
  // The scene file's "renderSettings" section.
  static const Schema& FileSchema();
};

}  // namespace engine
