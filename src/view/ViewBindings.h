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
//                      mask) -> whether it hit, the hit or nil; static instance; MainCamera, UICamera, leftObj,
//                      rightObj, isStopUpdate, isStopClick, isStopMove, deltaX, EventSystem
//                      (get, set)
//   CameraBound        static instance; Bound, CameraClampTopLeftPosition,
//                      CameraClampBottomRightPosition (get; Bound set too); _Bound (get, set:
//                      the field, without recomputing the corners)
//   ZoomBound          static instance; MinZoomFactor, MaxZoomFactor, _minZoomFactor,
//                      _maxZoomFactor (get, set)
//   CameraFollow       (a Component) SetTarget(transform, isInstant); target, camTransform,
//                      moveSpeed, followHeight, curdistance, followDistance, lookPos (get, set)
// Like every component class, each has Of(obj) and works with GetComponent and AddComponent.

namespace luabind {
class State;
}

void BindView(luabind::State& lua);

// The map view's components and the engine's cameras, renderers, colliders and effects are
// registered for scene files here and by the engine itself: "CameraManager", "ClickComp",
// "CameraBound", "ZoomBound", "CameraFollow", "MatBlockPool", the five "*MatBlock" variants,
// "SceneDY", "SceneMatList", "SceneMatListEditor".
void RegisterViewComponents();
