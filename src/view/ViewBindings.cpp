// Script bindings and component registrations of the map view.

#include "view/ViewBindings.h"

#include "engine/ComponentRegistry.h"
#include "engine/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/PostEffect.h"
#include "luabind/State.h"
#include "view/BaseMatBlock.h"
#include "view/CameraBound.h"
#include "view/CameraFollow.h"
#include "view/CameraManager.h"
#include "view/ClickComp.h"
#include "view/MatBlockPool.h"
#include "view/SceneDY.h"
#include "view/SceneRef.h"

using engine::Camera;
using engine::SceneObject;

namespace {

void BindCameraManager(luabind::State& lua) {
  lua.Class<CameraEvent>("CameraEvent").Constructor<>().Field("point", &CameraEvent::point);
  lua.Enum<RaycastTarget>("RaycastTarget")
      .Value("ZONE", RaycastTarget::ZONE)
      .Value("GROUND", RaycastTarget::GROUND);
  lua.Class<ClickComp>("ClickComp").Base<engine::Component>().Field("param", &ClickComp::param);
  auto cameraField = [](std::weak_ptr<Camera> CameraManager::*field) {
    return std::make_pair([field](const CameraManager& m) { return m.*field; },
                          [field](CameraManager& m, Camera* c) { m.*field = engine::HandleOf(c); });
  };
  auto objectField = [](std::weak_ptr<SceneObject> CameraManager::*field) {
    return std::make_pair([field](const CameraManager& m) { return m.*field; },
                          [field](CameraManager& m, SceneObject* o) { m.*field = engine::HandleOf(o); });
  };
  auto mainCamera = cameraField(&CameraManager::MainCamera);
  auto uiCamera = cameraField(&CameraManager::UICamera);
  auto left = objectField(&CameraManager::leftObj);
  auto right = objectField(&CameraManager::rightObj);
  lua.Class<CameraManager>("CameraManager")
      .Base<engine::Component>()
      .StaticProperty(
          "instance", [] { return engine::HandleOf(CameraManager::instance); },
          [](CameraManager* m) { CameraManager::instance = m; })
      .Method("IsPointerOverUIObject", &CameraManager::IsPointerOverUIObject)
      .Method("IsUsingUI", &CameraManager::IsUsingUI)
      .Method("IsInScreen", &CameraManager::IsInScreen)
      .Method("UpdateZoneTap", &CameraManager::UpdateZoneTap)
      .Method("ScreenCapture", &CameraManager::ScreenCapture)
      .Method("GetScreenCapture", &CameraManager::GetScreenCapture)
      .Method("SaveScreenCapture", &CameraManager::SaveScreenCapture)
      .Method("UpdateCameraPan", &CameraManager::UpdateCameraPan)
      .Method("OnCameraPan", &CameraManager::OnCameraPan)
      .Method("OnStopCameraPan", &CameraManager::OnStopCameraPan)
      .Method("CheckBoard", &CameraManager::CheckBoard)
      .Method("AddClickComp", &CameraManager::AddClickComp)
      .Method("ShowBloom", &CameraManager::ShowBloom)
      .Method("HideBloom", &CameraManager::HideBloom)
      .Method("ShowVignette", &CameraManager::ShowVignette)
      .Method("HideVignette", &CameraManager::HideVignette)
      .Method("ShowContrast", &CameraManager::ShowContrast)
      .Method("HideContrast", &CameraManager::HideContrast)
      .Method("ShowFXAA", &CameraManager::ShowFXAA)
      .Method("HideFXAA", &CameraManager::HideFXAA)
      .Method("SetDepthEnabled", &CameraManager::SetDepthEnabled)
      .Method("HideLayer", &CameraManager::HideLayer)
      .Method("ShowLayer", &CameraManager::ShowLayer)
      .StaticMethod("HitTest", &CameraManager::HitTest)
      .Property("MainCamera", mainCamera.first, mainCamera.second)
      .Property("UICamera", uiCamera.first, uiCamera.second)
      .Property("leftObj", left.first, left.second)
      .Property("rightObj", right.first, right.second)
      .Fields(CameraManager::Fields())
      .Field("deltaX", &CameraManager::deltaX)
      .Property(
          "EventSystem", [](const CameraManager& m) { return m.EventSystem; },
          [](CameraManager& m, engine::Component* c) { m.EventSystem = engine::HandleOf(c); });
}

void BindBoundsAndFollow(luabind::State& lua) {
  lua.Class<CameraBound>("CameraBound")
      .Base<engine::Component>()
      .StaticProperty("instance", [] { return engine::HandleOf(CameraBound::instance); })
      .Property("Bound", &CameraBound::Bound, &CameraBound::SetBound)
      .Property("CameraClampTopLeftPosition",
                [](const CameraBound& b) { return b.CameraClampTopLeftPosition; })
      .Property("CameraClampBottomRightPosition",
                [](const CameraBound& b) { return b.CameraClampBottomRightPosition; });
  lua.Class<ZoomBound>("ZoomBound")
      .Base<engine::Component>()
      .StaticProperty("instance", [] { return engine::HandleOf(ZoomBound::instance); })
      .Property("MinZoomFactor", &ZoomBound::MinZoomFactor, &ZoomBound::SetMinZoomFactor)
      .Property("MaxZoomFactor", &ZoomBound::MaxZoomFactor, &ZoomBound::SetMaxZoomFactor);
  lua.Class<CameraFollow>("CameraFollow")
      .Fields(kCameraFollowFields)
      .Base<engine::Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<CameraFollow>(o); })
      .Method("SetTarget", &CameraFollow::SetTarget)
      .Field("lookPos", &CameraFollow::lookPos);
}

}  // namespace

void BindView(luabind::State& lua) {
  BindCameraManager(lua);
  BindBoundsAndFollow(lua);
}

void RegisterViewComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<CameraManager>("CameraManager");
  ComponentRegistry::Register<ClickComp>("ClickComp");
  ComponentRegistry::Register<CameraBound>("CameraBound");
  ComponentRegistry::Register<ZoomBound>("ZoomBound");
  ComponentRegistry::Register<CameraFollow>("CameraFollow");
  ComponentRegistry::Register<MatBlockPool>("MatBlockPool");
  ComponentRegistry::Register<StandardMatBlock>("StandardMatBlock");
  ComponentRegistry::Register<ToonMatBlock>("ToonMatBlock");
  ComponentRegistry::Register<UnlitAlphaTestMatBlock>("UnlitAlphaTestMatBlock");
  ComponentRegistry::Register<UnlitTransparentNoFogMatBlock>("UnlitTransparentNoFogMatBlock");
  ComponentRegistry::Register<VegetationMatBlock>("VegetationMatBlock");
  ComponentRegistry::Register<SceneDY>("SceneDY");
  ComponentRegistry::Register<SceneMatList>("SceneMatList");
  ComponentRegistry::Register<SceneMatListEditor>("SceneMatListEditor");
}
