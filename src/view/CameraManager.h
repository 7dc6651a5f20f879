#pragma once
// CameraManager: turns touches and mouse input over the map into zone taps (delivered to the
// ClickComp of the tapped object) and a horizontal pan amount accumulated in deltaX, which
// the scripts consume; plus camera services: UI checks, on-screen checks, raycasts, screen
// captures, post-effect switches, the depth texture and culling layers.
//
// Scene-file fields: "MainCamera", "UICamera", "leftObj", "rightObj" (object paths; the
// main camera defaults to the camera tagged "MainCamera"), "isStopUpdate", "isStopClick",
// "isStopMove".
//
// Operations that need the main camera throw std::runtime_error ("CameraManager.<name>: no
// main camera") when it is missing or destroyed, which reaches a script as a script error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/Math.h"
#include "engine/Texture2D.h"
#include "engine/physics/Physics.h"

namespace engine {
class Camera;
class PostEffect;
class SceneObject;
}  // namespace engine
namespace ui {
class Element;
}

class CameraEvent {
 public:
  engine::Vector2 point;
};

enum class RaycastTarget : int32_t { ZONE = 0, GROUND = 1 };

// The UI event system's pointer record: where the press went down and where it is.
struct PointerEventData {
  engine::Vector2 pressPosition;
  engine::Vector2 position;
};

class CameraManager : public engine::Component {
 public:
  static inline CameraManager* instance = nullptr;

  std::weak_ptr<engine::Camera> MainCamera;
  std::weak_ptr<engine::Camera> UICamera;
  std::weak_ptr<engine::SceneObject> leftObj;
  std::weak_ptr<engine::SceneObject> rightObj;
  std::shared_ptr<engine::Texture2D> mTexture;
  int32_t _layerMaskBaseItemCollider = 0;
  int32_t _layerMaskGroundCollider = 0;
  engine::Vector2 _tapGroundStartPosition;
  std::optional<PointerEventData> eventDataCurrentPosition;
  std::vector<ui::Element*> results;
  bool isStopUpdate = false;
  bool isStopClick = false;
  bool isStopMove = false;
  std::weak_ptr<engine::PostEffect> bloom;
  std::weak_ptr<engine::PostEffect> vignette;
  std::weak_ptr<engine::PostEffect> contrast;
  std::weak_ptr<engine::PostEffect> fxaa;
  float deltaX = 0;
  std::weak_ptr<engine::Component> EventSystem;
  bool _isPanningCameraStarted = false;
  bool _isPanningCamera = false;
  std::shared_ptr<CameraEvent> panEvt = std::make_shared<CameraEvent>();
  engine::Vector2 _previousPanPoint;
  engine::Vector2 _panVelocity;
  int32_t _previousTouchCount = 0;
  bool _touchCountChanged = false;
  engine::Vector2 _touchPosition;
  bool _canPan = false;

  ~CameraManager() override;

  void UpdateZoneTap();
  void UpdateCameraPan();
  // Throws std::invalid_argument for a null event.
  void OnCameraPan(const CameraEvent* evt);
  void OnStopCameraPan(const CameraEvent* evt);
  void CheckBoard(engine::Vector3 delta);
  // Throws std::invalid_argument for a null object.
  void AddClickComp(engine::SceneObject* obj, std::string _param, std::function<void()> _action);
  bool IsUsingUI() const;
  bool IsPointerOverUIObject();
  bool IsInScreen(engine::Vector3 position) const;
  static std::optional<engine::RaycastHit> HitTest(engine::Ray ray, int length, int mask);
  void ScreenCapture(engine::Camera* mCamera, engine::Rect mRect);
  std::shared_ptr<engine::Texture2D> GetScreenCapture() const { return mTexture; }
  void SaveScreenCapture(const std::string& name);
  void ShowBloom() { Switch(bloom, true); }
  void HideBloom() { Switch(bloom, false); }
  void ShowVignette() { Switch(vignette, true); }
  void HideVignette() { Switch(vignette, false); }
  void ShowContrast() { Switch(contrast, true); }
  void HideContrast() { Switch(contrast, false); }
  void ShowFXAA() { Switch(fxaa, true); }
  void HideFXAA() { Switch(fxaa, false); }
  void SetDepthEnabled(bool b);
  void HideLayer(const std::string& layerName);
  void ShowLayer(const std::string& layerName);

  // Reads the object paths of "MainCamera", "UICamera", "leftObj" and "rightObj" and the
  // plain settings (Fields()).
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
  static const engine::ComponentFields<CameraManager, bool, bool, bool>& Fields();

 protected:
  void OnWake() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  // The main camera, or a std::runtime_error naming the operation.
  engine::Camera& RequireMainCamera(const char* operation) const;
  void SamplePointer();
  std::optional<engine::RaycastHit> _TryGetRaycastHit(engine::Vector2 touch, RaycastTarget target) const;
  engine::SceneObject* _TryGetRaycastHitZone(engine::Vector2 touch) const;
  void ResolveSceneRefs();
  void FindPostEffects();
  static void Switch(const std::weak_ptr<engine::PostEffect>& effect, bool enabled);

  struct Paths {
    std::string mainCamera, uiCamera, left, right;
  } paths_;
};
