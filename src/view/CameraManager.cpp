/*
 * Reads the pointer once a frame and turns it into either a tap on a zone or a pan. OnFrame first
 * gives way to the UI, then runs UpdateZoneTap and UpdateCameraPan, which share the panning flags;
 * the tap check must come first because it relies on the flag left by the previous frame. A pan
 * flows from SamplePointer through OnCameraPan to CheckBoard, which adds it to deltaX. The
 * remaining services work on weak handles to the cameras, markers and effects, filled at wake and
 * again at start.
 */
#include "view/CameraManager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/CommonConfigs.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Layers.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/PostEffect.h"
#include "ui/Package.h"
#include "view/ClickComp.h"
#include "view/SceneRef.h"

using engine::Camera;
using engine::Input;
using engine::Vector2;
using engine::Vector3;

namespace {
constexpr float kPanStartDistance = 2.0f;
constexpr float kPanUnit = 30.0f;  // pixels per unit of deltaX
constexpr float kZoneRayLength = 1000.0f;
}  // namespace

CameraManager::~CameraManager() {
  // The check keeps a manager that has since taken over as instance registered when an older one
  // is destroyed.
  if (instance == this) instance = nullptr;
}

void CameraManager::Configure(const nlohmann::json& f) {
  // Each path falls back to its current value, so a field absent from the scene file changes
  // nothing.
  paths_.mainCamera = f.value("MainCamera", paths_.mainCamera);
  paths_.uiCamera = f.value("UICamera", paths_.uiCamera);
  paths_.left = f.value("leftObj", paths_.left);
  paths_.right = f.value("rightObj", paths_.right);
  Fields().Read(f, *this);
}

// The table is built on the first call and then shared by Configure and SceneKeys. The return type
// lists one bool per setting, so adding a setting means changing the type here and in the header
// too.
const engine::ComponentFields<CameraManager, bool, bool, bool>& CameraManager::Fields() {
  static const engine::ComponentFields fields(engine::Field("isStopUpdate", &CameraManager::isStopUpdate),
                                              engine::Field("isStopClick", &CameraManager::isStopClick),
                                              engine::Field("isStopMove", &CameraManager::isStopMove));
  return fields;
}

std::vector<std::string> CameraManager::SceneKeys() {
  return engine::SceneKeysOf({"MainCamera", "UICamera", "leftObj", "rightObj"}, Fields());
}

// Fills the references the scene file names that are still empty: objects built after this
// one exist only by the time it starts.
void CameraManager::ResolveSceneRefs() {
  if (MainCamera.expired())
    MainCamera = paths_.mainCamera.empty() ? engine::HandleOf(Camera::main())
                                           : view::FindComponentByPath<Camera>(paths_.mainCamera);
  if (UICamera.expired() && !paths_.uiCamera.empty())
    UICamera = view::FindComponentByPath<Camera>(paths_.uiCamera);
  auto object = [](const std::string& path) {
    engine::SceneObject* o = path.empty() ? nullptr : view::FindObjectByPath(path);
    return o ? o->weak_from_this() : std::weak_ptr<engine::SceneObject>{};
  };
  if (leftObj.expired()) leftObj = object(paths_.left);
  if (rightObj.expired()) rightObj = object(paths_.right);
}

// Looks for the effects on the main camera's object. Only expired handles are filled, so the
// second call at start keeps what the first one found.
void CameraManager::FindPostEffects() {
  auto camera = MainCamera.lock();
  if (!camera) return;
  engine::SceneObject& o = camera->Object();
  if (bloom.expired()) bloom = engine::HandleOf<engine::PostEffect>(o.GetComponent<engine::BloomAndFlares>());
  if (vignette.expired())
    vignette = engine::HandleOf<engine::PostEffect>(o.GetComponent<engine::VignetteAndChromaticAberration>());
  if (contrast.expired())
    contrast = engine::HandleOf<engine::PostEffect>(o.GetComponent<engine::ContrastEnhance>());
  if (fxaa.expired()) fxaa = engine::HandleOf<engine::PostEffect>(o.GetComponent<engine::Fxaa>());
}

void CameraManager::OnWake() {
  instance = this;
  _layerMaskBaseItemCollider = engine::Layers::GetMask({"BaseItemCollider"});
  _layerMaskGroundCollider = engine::Layers::GetMask({"GroundCollider"});
  ResolveSceneRefs();
  FindPostEffects();
}

void CameraManager::OnStart() {
  ResolveSceneRefs();
  FindPostEffects();
  eventDataCurrentPosition = PointerEventData{};
}

void CameraManager::OnFrame() {
  if (isStopUpdate) return;
  if (IsUsingUI()) {
    // A pan ends as soon as the UI takes the pointer, so it has to pass the start distance again
    // afterwards.
    if (_isPanningCamera) _isPanningCameraStarted = _isPanningCamera = false;
    return;
  }
  try {
    if (!isStopClick) UpdateZoneTap();
    if (!isStopMove) UpdateCameraPan();
  } catch (const std::exception& e) {
    // An error from a tap action or a lost main camera is logged here and does not leave the
    // frame. If the tap throws, the pan of that frame is skipped.
    engine::Log::Error(e.what());
  }
}

Camera& CameraManager::RequireMainCamera(const char* operation) const {
  auto camera = MainCamera.lock();
  // A handle can still lock after its camera was destroyed, so both states are checked.
  if (!camera || camera->IsDestroyed())
    throw std::runtime_error(fmt::format("CameraManager.{}: no main camera", operation));
  return *camera;
}

// Reduces touches and mouse to one point and a count. The mouse is looked at only when there are
// no touches, and a held left button counts as one touch.
void CameraManager::SamplePointer() {
  _touchCountChanged = false;
  int count = Input::TouchCount();
  bool useMouse = false;
  if (count == 0) {
    useMouse = Input::GetMouseButtonDown(0) || Input::GetMouseButton(0);
    count = useMouse ? 1 : 0;
  }
  // Lifting the last finger does not raise the flag; a new press does, because the count goes from
  // 0 to 1.
  if (count != 0 && count != _previousTouchCount) _touchCountChanged = true;
  if (useMouse) {
    Vector3 mouse = Input::MousePosition();
    _touchPosition = {mouse.x, mouse.y};
  } else if (count == 1) {
    _touchPosition = Input::GetTouch(0).position;
  } else if (count >= 2) {
    // Two or more touches pan by the midpoint of the first two: (100, 50) and (200, 50) give (150,
    // 50).
    _touchPosition = (Input::GetTouch(0).position + Input::GetTouch(1).position) * 0.5f;
  }
  _canPan = count > 0;
  _previousTouchCount = count;
}

void CameraManager::UpdateCameraPan() {
  SamplePointer();
  if (_touchCountChanged) _tapGroundStartPosition = _touchPosition;
  if (!_canPan) {
    _isPanningCamera = _isPanningCameraStarted = false;
    return;
  }
  // A second finger makes the point jump to the midpoint. Restarting from the new point keeps that
  // jump out of the pan.
  if (_touchCountChanged) _previousPanPoint = _touchPosition;
  if (!_isPanningCameraStarted) {
    Vector2 moved = _touchPosition - _tapGroundStartPosition;
    if (std::sqrt(moved.x * moved.x + moved.y * moved.y) < kPanStartDistance) return;
    _isPanningCameraStarted = true;
    // The distance used to pass the threshold is not panned. A press at x = 100 that moves to 103
    // starts the pan with a delta of 0, and a move on to 133 then gives 30.
    _previousPanPoint = _touchPosition;
  }
  panEvt->point = _touchPosition;
  _isPanningCamera = true;
  OnCameraPan(panEvt.get());
  // Set only after OnCameraPan, which measures its delta from the previous point.
  _previousPanPoint = _touchPosition;
}

void CameraManager::UpdateZoneTap() {
  // On the release that ends a drag the flag is still set from the frame before, so the drag does
  // not also count as a tap. UpdateCameraPan clears it afterwards.
  if (!Input::GetMouseButtonUp(0) || _isPanningCameraStarted) return;
  Vector3 mouse = Input::MousePosition();
  engine::SceneObject* zone = _TryGetRaycastHitZone({mouse.x, mouse.y});
  if (!zone) return;
  if (auto* click = zone->GetComponent<ClickComp>(); click && click->action) click->action();
}

void CameraManager::OnCameraPan(const CameraEvent* evt) {
  if (!evt) throw std::invalid_argument("CameraManager.OnCameraPan: the event is null");
  Vector2 delta = evt->point - _previousPanPoint;
  _panVelocity = delta;
  CheckBoard({delta.x, delta.y, 0});
}

void CameraManager::OnStopCameraPan(const CameraEvent*) {}

void CameraManager::CheckBoard(Vector3 delta) {
  float dx = delta.x;
  auto left = leftObj.lock(), right = rightObj.lock();
  if ((left && !left->IsDestroyed()) || (right && !right->IsDestroyed())) {
    // The camera is required only when a marker is alive; without markers the pan is added
    // unlimited.
    Camera& camera = RequireMainCamera("CheckBoard");
    if (left && !left->IsDestroyed() && camera.WorldToScreenPoint(left->transform().Position()).x <= 0)
      dx = std::max(dx, 0.0f);
    if (right && !right->IsDestroyed() &&
        camera.WorldToScreenPoint(right->transform().Position()).x >=
            static_cast<float>(engine::Screen::width))
      dx = std::min(dx, 0.0f);
  }
  // Only the horizontal part counts: a drag of 60 pixels adds 2 to deltaX, and one of -15 takes
  // off 0.5.
  deltaX += dx / kPanUnit;
}

void CameraManager::AddClickComp(engine::SceneObject* obj, std::string _param,
                                 std::function<void()> _action) {
  if (!obj || obj->IsDestroyed()) throw std::invalid_argument("CameraManager.AddClickComp: no scene object");
  auto* click = obj->GetComponent<ClickComp>();
  // An existing ClickComp is reused, so a repeated call replaces the parameter and action instead
  // of adding a second component.
  if (!click) click = obj->AddComponent<ClickComp>();
  click->param = std::move(_param);
  click->action = std::move(_action);
}

bool CameraManager::IsUsingUI() const {
  return ui::Root::touchOverUI;
}

// Casts afresh at the mouse position and keeps the hit elements in results, whereas IsUsingUI only
// reads the flag held by the UI root.
bool CameraManager::IsPointerOverUIObject() {
  Vector3 mouse = Input::MousePosition();
  if (!eventDataCurrentPosition) eventDataCurrentPosition = PointerEventData{};
  eventDataCurrentPosition->pressPosition = eventDataCurrentPosition->position = {mouse.x, mouse.y};
  results.clear();
  results = ui::Root::RaycastAll(mouse.x, mouse.y);
  return !results.empty();
}

bool CameraManager::IsInScreen(Vector3 position) const {
  float x = RequireMainCamera("IsInScreen").WorldToViewportPoint(position).x;
  // Only the horizontal position is tested, with both edges excluded: 0.5 is on screen, 0 and 1
  // are not.
  return x > 0 && x < 1;
}

std::optional<engine::RaycastHit> CameraManager::HitTest(engine::Ray ray, int length, int mask) {
  return engine::Physics::Raycast(ray, static_cast<float>(length), mask);
}

std::optional<engine::RaycastHit> CameraManager::_TryGetRaycastHit(Vector2 touch,
                                                                   RaycastTarget target) const {
  engine::Ray ray = RequireMainCamera("raycast").ScreenPointToRay({touch.x, touch.y, 0});
  return engine::Physics::Raycast(
      ray, kZoneRayLength,
      target == RaycastTarget::ZONE ? _layerMaskBaseItemCollider : _layerMaskGroundCollider);
}

engine::SceneObject* CameraManager::_TryGetRaycastHitZone(Vector2 touch) const {
  auto hit = _TryGetRaycastHit(touch, RaycastTarget::ZONE);
  // Null means that no collider of the zone layer was hit within kZoneRayLength.
  return hit ? &hit->collider->Object() : nullptr;
}

void CameraManager::ScreenCapture(Camera*, engine::Rect mRect) {
  RequireMainCamera("ScreenCapture");
  // The texture is replaced at once, but its pixels arrive only at the end of the frame. If the
  // camera is gone by then, they are never read.
  mTexture =
      std::make_shared<engine::Texture2D>("ScreenCapture", static_cast<int>(mRect.width),
                                          static_cast<int>(mRect.height), engine::TextureFormat::RGB24);
  engine::Rect screen{0, 0, static_cast<float>(engine::Screen::width),
                      static_cast<float>(engine::Screen::height)};
  // The lambda captures nothing and takes its data as parameters, because a coroutine copies those
  // into its frame while captures would die with the lambda object. The weak handle does not keep
  // the camera alive during the wait.
  StartRoutine([](std::weak_ptr<Camera> weakCamera, std::shared_ptr<engine::Texture2D> texture,
                  engine::Rect rect) -> engine::Routine {
    co_await engine::Wait::EndOfFrame();
    auto camera = weakCamera.lock();
    if (!camera || camera->IsDestroyed()) co_return;
    auto target = std::make_shared<engine::RenderTexture>(static_cast<int>(rect.width),
                                                          static_cast<int>(rect.height), 16);
    camera->targetTexture = target;
    camera->Render();
    // The target must be active before ReadPixels, and both settings are cleared afterwards so
    // that later rendering does not go into this texture.
    engine::RenderTexture::SetActive(target.get());
    // The texture may be smaller than the screen: only what fits it is read.
    texture->ReadPixels(rect, 0, 0);
    texture->Apply();
    camera->targetTexture = nullptr;
    engine::RenderTexture::SetActive(nullptr);
  }(MainCamera, mTexture, screen));
}

void CameraManager::SaveScreenCapture(const std::string& name) {
  std::string path = fmt::format("{0}/{1}.png", CommonConfigs::gameDataDirectory(), name);
  if (!mTexture) {
    engine::Log::Error("SaveScreenCapture: no capture to save as " + path);
    return;
  }
  std::string png = mTexture->EncodeToPNG();
  // The folder is made on the first save: extraction only fills the persistent data folder.
  std::error_code ignored;  // a folder that cannot be made fails the write below
  std::filesystem::create_directories(CommonConfigs::gameDataDirectory(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // A failed open or write leaves the stream in its failed state, so this one check after the
  // flush covers them all.
  if (!out.flush()) throw std::runtime_error("SaveScreenCapture: cannot write " + path);
}

void CameraManager::Switch(const std::weak_ptr<engine::PostEffect>& effect, bool enabled) {
  // An effect the camera lacks, or one already destroyed, is skipped silently, so the Show and
  // Hide methods need no check of their own.
  if (auto e = effect.lock(); e && !e->IsDestroyed()) e->SetEnabled(enabled);
}

void CameraManager::SetDepthEnabled(bool b) {
  RequireMainCamera("SetDepthEnabled").depthTextureMode =
      b ? engine::DepthTextureMode::Depth : engine::DepthTextureMode::None;
}

void CameraManager::HideLayer(const std::string& layerName) {
  Camera& camera = RequireMainCamera("HideLayer");
  // A negative index means an unknown name, which is ignored and must not reach the shift. Layer 5
  // clears the bit of value 32 and leaves the other layers as they are.
  if (int layer = engine::Layers::NameToLayer(layerName); layer >= 0) camera.cullingMask &= ~(1 << layer);
}

void CameraManager::ShowLayer(const std::string& layerName) {
  Camera& camera = RequireMainCamera("ShowLayer");
  if (int layer = engine::Layers::NameToLayer(layerName); layer >= 0) camera.cullingMask |= 1 << layer;
}
