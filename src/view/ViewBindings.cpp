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

// A handle member as a property: read as the handle, written with an object (or nil).
template <class C, class V>
auto HandleField(std::weak_ptr<V> C::*field) {
  // Both lambdas copy the member pointer, so the pair stays usable after this call returns. The
  // reader hands out a copy of the weak handle, which does not keep the object alive. The writer
  // gets a plain pointer and rebuilds the handle through HandleOf, so scripts never have to supply
  // a handle themselves.
  return std::make_pair([field](const C& c) { return c.*field; },
                        [field](C& c, V* v) { c.*field = engine::HandleOf(v); });
}

void BindCameraManager(luabind::State& lua) {
  lua.Class<CameraEvent>("CameraEvent").Constructor<>().Field("point", &CameraEvent::point);
  lua.Enum<RaycastTarget>("RaycastTarget")
      .Value("ZONE", RaycastTarget::ZONE)
      .Value("GROUND", RaycastTarget::GROUND);
  lua.Class<ClickComp>("ClickComp").Base<engine::Component>().Field("param", &ClickComp::param);
  // Each pair is unpacked further down: first goes in as the property's reader, second as its
  // writer. The value type is deduced from the member, so the writer accepts only a pointer of the
  // type that member refers to.
  auto mainCamera = HandleField(&CameraManager::MainCamera);
  auto uiCamera = HandleField(&CameraManager::UICamera);
  auto left = HandleField(&CameraManager::leftObj);
  auto right = HandleField(&CameraManager::rightObj);
  // The static instance is kept as a plain pointer: reading wraps it in a handle for the script,
  // while assigning replaces the pointer and takes no ownership. CameraBound and ZoomBound below
  // give their instance a reader only, so this is the one singleton here that scripts can replace.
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
      .StaticMethod("HitTest",
                    [](engine::Ray ray, int length, int mask) {
                      // The optional result becomes two script return values. A hit yields true
                      // and the hit itself; a miss yields false and nil, so a script can test the
                      // first value before touching the second.
                      std::optional<engine::RaycastHit> hit = CameraManager::HitTest(ray, length, mask);
                      return std::tuple(hit.has_value(), hit);
                    })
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

// Two routes lead to the same settings: Bound and the zoom factors go through their setters, while
// the names with a leading underscore write the member directly and skip whatever the setter does.
// The two clamp corners have a reader only, so scripts cannot assign them independently of the
// bound.
void BindBoundsAndFollow(luabind::State& lua) {
  lua.Class<CameraBound>("CameraBound")
      .Base<engine::Component>()
      .StaticProperty("instance", [] { return engine::HandleOf(CameraBound::instance); })
      .Property("Bound", &CameraBound::Bound, &CameraBound::SetBound)
      .Field("_Bound", &CameraBound::_Bound)
      .Property("CameraClampTopLeftPosition",
                [](const CameraBound& b) { return b.CameraClampTopLeftPosition; })
      .Property("CameraClampBottomRightPosition",
                [](const CameraBound& b) { return b.CameraClampBottomRightPosition; });
  lua.Class<ZoomBound>("ZoomBound")
      .Base<engine::Component>()
      .StaticProperty("instance", [] { return engine::HandleOf(ZoomBound::instance); })
      .Property("MinZoomFactor", &ZoomBound::MinZoomFactor, &ZoomBound::SetMinZoomFactor)
      .Property("MaxZoomFactor", &ZoomBound::MaxZoomFactor, &ZoomBound::SetMaxZoomFactor)
      .Field("_minZoomFactor", &ZoomBound::_minZoomFactor)
      .Field("_maxZoomFactor", &ZoomBound::_maxZoomFactor);
  // Assigning these properties only stores a new handle. SetTarget is bound separately, so a
  // script that wants that method's own handling has to call it rather than assign target.
  auto target = HandleField(&CameraFollow::target);
  auto camTransform = HandleField(&CameraFollow::camTransform);
  lua.Class<CameraFollow>("CameraFollow")
      .Fields(kCameraFollowFields)
      .Base<engine::Component>()
      .Method("SetTarget", &CameraFollow::SetTarget)
      .Property("target", target.first, target.second)
      .Property("camTransform", camTransform.first, camTransform.second)
      .Field("lookPos", &CameraFollow::lookPos)
      .Field("moveSpeed", &CameraFollow::moveSpeed);
}

}  // namespace

// This fills only the Lua state it is given, so each new state needs its own call. Component
// registration is separate and takes no Lua state.
void BindView(luabind::State& lua) {
  BindCameraManager(lua);
  BindBoundsAndFollow(lua);
}

// Each string is the type name a scene file uses for the component, so renaming one here breaks
// the scenes that mention the old name. The C++ class can be renamed freely as long as its string
// stays the same.
void RegisterViewComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<CameraManager>("CameraManager");
  ComponentRegistry::Register<ClickComp>("ClickComp");
  ComponentRegistry::Register<CameraBound>("CameraBound");
  ComponentRegistry::Register<ZoomBound>("ZoomBound");
  ComponentRegistry::Register<CameraFollow>("CameraFollow");
  // The types from here to the end are registered for scene files only: BindView gives them no
  // script class of their own in this file.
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
