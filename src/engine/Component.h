#pragma once
// The base of every behaviour attached to a scene object. The frame loop calls the steps:
// wake (when the component first exists on an active object), start (before its first frame
// step), frame, late frame, destroy, and the application's pause and quit notifications.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class World;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  SceneObject& Object() const { return *object_; }
  std::shared_ptr<SceneObject> ObjectPtr() const;
  Transform& transform() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsDestroyed() const { return destroyed_; }
  // Enabled, woken, not destroyed, and its scene object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Starts a frame routine now: it runs to its first wait before this returns, and ends
  // with this component's scene object.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // Applies the field values a scene file gives this component.
  virtual void Configure(const nlohmann::json& fields);
  // A new, unattached component with this one's settings, for copies of scene objects;
  // nothing for a component that cannot be copied.
  virtual std::shared_ptr<Component> Clone() const;

 protected:
  virtual void OnWake() {}
  virtual void OnStart() {}
  // The empty base steps mark the component so that later frames skip it; an override must
  // not call them.
  virtual void OnFrame();
  virtual void OnLateFrame();
  virtual void OnDestroyed() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnQuit() {}

 private:
  friend class SceneObject;
  friend class World;
  friend class Scenes;

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool woke_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool noFrameStep_ = false;
  bool noLateFrameStep_ = false;
};

}  // namespace engine
