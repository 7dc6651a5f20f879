#pragma once
// The map view's script bindings and scene-file components.
//
// BindView registers:
//   CameraEvent        CameraEvent(); point (get, set)
//   RaycastTarget      ZONE, GROUND
//   ClickComp          (a Component) param (get, set)
//   CameraManager      (a Component) every member the map scripts use: IsPointerOverUIObject,
//                      IsUsingUI, IsInScreen, UpdateZoneTap, ScreenCapture, GetScreenCapture,
//                      SaveScreenCapture, UpdateCameraPan, OnCameraPan, OnStopCameraPan,
//                      CheckBoard, AddClickComp, Show/Hide Bloom, Vignette, Contrast, FXAA,
//                      SetDepthEnabled, HideLayer, ShowLayer; static HitTest(ray, length,
//                      mask) -> hit or nil; static instance; MainCamera, UICamera, leftObj,
//                      rightObj, isStopUpdate, isStopClick, isStopMove, deltaX, EventSystem
//                      (get, set)
//   CameraBound        static instance; Bound, CameraClampTopLeftPosition,
//                      CameraClampBottomRightPosition (get; Bound set too)
//   ZoomBound          static instance; MinZoomFactor, MaxZoomFactor (get, set)
//   CameraFollow       (a Component) static Of(obj); SetTarget(transform, isInstant);
//                      followHeight, curdistance, followDistance, lookPos (get, set)

namespace luabind {
class State;
}

void BindView(luabind::State& lua);

// The map view's components and the engine's cameras, renderers, colliders and effects are
// registered for scene files here and by the engine itself: "CameraManager", "ClickComp",
// "CameraBound", "ZoomBound", "CameraFollow", "MatBlockPool", the five "*MatBlock" variants,
// "SceneDY", "SceneMatList", "SceneMatListEditor".
void RegisterViewComponents();
