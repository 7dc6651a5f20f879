/*
 * Turns lifecycle callbacks into log lines. They all go through Note, which applies the frame
 * limit and picks the label; OnStart can add an endless routine that notes its own resumes.
 */
#include "engine/LifecycleLog.h"

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace engine {

void LifecycleLog::Configure(const nlohmann::json& fields) {
  label_ = fields.value("label", std::string());
  routine_ = fields.value("routine", false);
  frames_ = fields.value("frames", int64_t{-1});
}

void LifecycleLog::Note(const std::string& step) {
  // The limit is inclusive: with frames_ at 2, a step in frame 2 is logged and one in frame 3 is
  // not.
  if (frames_ >= 0 && Time::frameCount > frames_) return;
  Log::Info("frame " + std::to_string(Time::frameCount) + ": " + (label_.empty() ? Object().Name() : label_) +
            " " + step);
}

void LifecycleLog::OnStart() {
  Note("start");
  if (!routine_) return;
  // The component is passed as a parameter because the coroutine frame keeps parameters, while
  // captures would die with the temporary lambda.
  StartRoutine([](LifecycleLog& self) -> Routine {
    while (true) {
      co_await Wait::NextFrame();
      self.Note("routine (next frame)");
      co_await Wait::EndOfFrame();
      self.Note("routine (end of frame)");
    }
  }(*this));
}

void RegisterCoreComponents() {
  ComponentRegistry::Register<Dispatcher>("Dispatcher");
  ComponentRegistry::Register<LifecycleLog>("LifecycleLog");
}

}  // namespace engine
