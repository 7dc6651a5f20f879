/*
 * Passes each frame's two time steps to the shared controller, from a component on an object that
 * is made on demand.
 */
#include "tween/TweenRunner.h"

#include <memory>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "tween/Controller.h"

namespace tween {

void TweenRunner::Ensure() {
  static std::weak_ptr<engine::SceneObject> holder;
  auto object = holder.lock();
  // Only a weak pointer is kept, so a released or destroyed holder gets replaced here.
  if (object && !object->IsDestroyed()) return;
  object = engine::SceneObject::Create("Tween Runner");
  object->AddComponent<TweenRunner>();
  object->KeepAcrossScenes();
  holder = object;
}

void TweenRunner::OnFrame() {
  engine::TraceSpan span("tweens");
  Controller::Instance().Advance(engine::Time::deltaTime, engine::Time::unscaledDeltaTime);
}

}  // namespace tween
