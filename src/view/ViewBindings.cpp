// Script bindings and component registrations of the map view.

#include "view/ViewBindings.h"

#include "engine/ComponentRegistry.h"
#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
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
using engine::Transform;
using engine::Vector3;

namespace {

// Binds the engine types that map scripts handle. Rect and Ray are created as shared pointers, so
// a script owns the ones it makes. The main camera and the collider and transform of a hit go out
// through HandleOf as weak handles, so a script that keeps one does not keep the scene object
// alive.
void BindEngineViewTypes(luabind::State& lua) {
  using engine::Rect;
  lua.Class<Rect>("Engine.Rect")
      .Factory([](float x, float y, float w, float h) {
        // The numbers go in by position, so this order has to stay in step with the members of
        // Rect.
        return std::make_shared<Rect>(Rect{x, y, w, h});
      })
      .Factory([] { return std::make_shared<Rect>(); })
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height);
  using engine::Ray;
  lua.Class<Ray>("Engine.Ray")
      .Factory([](Vector3 origin, Vector3 direction) {
        // Scales the direction to length 1: (0, 0, 5) has length 5 and becomes (0, 0, 1). A zero
        // direction is kept as it is, since dividing by its length would fill it with invalid
        // numbers. This happens only at construction; the direction field below is bound straight
        // to the member.
        float length = direction.Length();
        return std::make_shared<Ray>(Ray{origin, length > 0 ? direction * (1 / length) : direction});
      })
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", [](const Ray& r, float distance) { return r.GetPoint(distance); });
  // The lens settings are bound as plain fields and the coordinate conversions as the camera's own
  // methods. The main camera is looked up on every read of main, so scripts see a change of main
  // camera without rebinding.
  lua.Class<Camera>("Engine.Camera")
      .Base<engine::Component>()
      .StaticProperty("main", [] { return engine::HandleOf(Camera::main()); })
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<Camera>(o); })
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("depth", &Camera::depth)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay);
  // Has no members of its own for scripts. It gives the collider of a RaycastHit a script type,
  // with whatever Engine.Component offers.
  lua.Class<engine::Collider>("Engine.Collider").Base<engine::Component>();
  using engine::RaycastHit;
  // Every member is a getter without a setter, so scripts can read a hit but not alter it. The
  // transform is computed by a call on the hit, the others are read from its fields.
  lua.Class<RaycastHit>("Engine.RaycastHit")
      .Property("collider", [](const RaycastHit& h) { return engine::HandleOf(h.collider); })
      .Property("point", [](const RaycastHit& h) { return h.point; })
      .Property("normal", [](const RaycastHit& h) { return h.normal; })
      .Property("distance", [](const RaycastHit& h) { return h.distance; })
      .Property("transform", [](const RaycastHit& h) { return engine::HandleOf(h.transform()); });
}

// Binds CameraManager together with the small types its scripts work with. Members that hold weak
// handles need a getter and setter pair, while plain values such as isStopMove are bound directly
// as fields.
void BindCameraManager(luabind::State& lua) {
  lua.Class<CameraEvent>("CameraEvent").Constructor<>().Field("point", &CameraEvent::point);
  lua.Enum<RaycastTarget>("RaycastTarget")
      .Value("ZONE", RaycastTarget::ZONE)
      .Value("GROUND", RaycastTarget::GROUND);
  lua.Class<ClickComp>("ClickComp").Base<engine::Component>().Field("param", &ClickComp::param);
  // Builds the getter and setter for a camera member named by a member pointer. The getter returns
  // the stored weak handle; the setter takes a plain Camera pointer and stores a handle made from
  // it, so assigning a camera from a script does not make the manager its owner.
  auto cameraField = [](std::weak_ptr<Camera> CameraManager::*field) {
    // The member pointer is captured by value because both lambdas are kept by the binding and run
    // after this function has returned.
    return std::make_pair([field](const CameraManager& m) { return m.*field; },
                          [field](CameraManager& m, Camera* c) { m.*field = engine::HandleOf(c); });
  };
  // The same pair for members that hold a SceneObject. It is a separate lambda because the
  // setter's parameter type, which decides what a script may assign, differs from the camera one.
  auto objectField = [](std::weak_ptr<SceneObject> CameraManager::*field) {
    return std::make_pair([field](const CameraManager& m) { return m.*field; },
                          [field](CameraManager& m, SceneObject* o) { m.*field = engine::HandleOf(o); });
  };
  // The pairs are made before the chain starts because Property takes the getter and the setter as
  // two separate arguments.
  auto mainCamera = cameraField(&CameraManager::MainCamera);
  auto uiCamera = cameraField(&CameraManager::UICamera);
  auto left = objectField(&CameraManager::leftObj);
  auto right = objectField(&CameraManager::rightObj);
  // Scripts can replace instance as well as read it, which the bounds classes below do not allow.
  // HitTest is static, so it is called on the class and needs no manager. EventSystem is typed as
  // a plain engine Component, so its setter accepts components of other types too.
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
      .Field("isStopUpdate", &CameraManager::isStopUpdate)
      .Field("isStopClick", &CameraManager::isStopClick)
      .Field("isStopMove", &CameraManager::isStopMove)
      .Field("deltaX", &CameraManager::deltaX)
      .Property(
          "EventSystem", [](const CameraManager& m) { return m.EventSystem; },
          [](CameraManager& m, engine::Component* c) { m.EventSystem = engine::HandleOf(c); });
}

// Binds the camera limits and the follow behaviour. Where a class has accessor methods they are
// bound in place of the data, so that a write from a script runs the same setter as a write from
// C++.
void BindBoundsAndFollow(luabind::State& lua) {
  // The two clamp positions have getters only: scripts influence the limits by assigning Bound and
  // can merely read these corners.
  lua.Class<CameraBound>("CameraBound")
      .Base<engine::Component>()
      .StaticProperty("instance", [] { return engine::HandleOf(CameraBound::instance); })
      .Property("Bound", &CameraBound::Bound, &CameraBound::SetBound)
      .Property("CameraClampTopLeftPosition",
                [](const CameraBound& b) { return b.CameraClampTopLeftPosition; })
      .Property("CameraClampBottomRightPosition",
                [](const CameraBound& b) { return b.CameraClampBottomRightPosition; });
  // Both factors are read and written through methods, and instance is read-only here, as it is
  // for CameraBound.
  lua.Class<ZoomBound>("ZoomBound")
      .Base<engine::Component>()
      .StaticProperty("instance", [] { return engine::HandleOf(ZoomBound::instance); })
      .Property("MinZoomFactor", &ZoomBound::MinZoomFactor, &ZoomBound::SetMinZoomFactor)
      .Property("MaxZoomFactor", &ZoomBound::MaxZoomFactor, &ZoomBound::SetMaxZoomFactor);
  // Reached per object with Of, since there is no shared instance. The distances and lookPos are
  // bound as bare members, so a script's write takes effect without passing through a setter.
  lua.Class<CameraFollow>("CameraFollow")
      .Base<engine::Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<CameraFollow>(o); })
      .Method("SetTarget", &CameraFollow::SetTarget)
      .Field("followHeight", &CameraFollow::followHeight)
      .Field("curdistance", &CameraFollow::curdistance)
      .Field("followDistance", &CameraFollow::followDistance)
      .Field("lookPos", &CameraFollow::lookPos);
}

}  // namespace

// The engine types go first because CameraManager hands out cameras and ray hits, and scripts need
// those classes to use the results.
void BindView(luabind::State& lua) {
  BindEngineViewTypes(lua);
  BindCameraManager(lua);
  BindBoundsAndFollow(lua);
}

// The strings are the type names under which scene files ask for these components. They are
// independent of the C++ names: renaming a class is harmless as long as its string stays, while
// changing a string breaks the scenes that use it.
void RegisterViewComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<CameraManager>("CameraManager");
  ComponentRegistry::Register<ClickComp>("ClickComp");
  ComponentRegistry::Register<CameraBound>("CameraBound");
  ComponentRegistry::Register<ZoomBound>("ZoomBound");
  ComponentRegistry::Register<CameraFollow>("CameraFollow");
  // From here on the components are registered for scenes only; BindView gives them no script
  // class. A component that scripts must also reach needs an entry in both places.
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
