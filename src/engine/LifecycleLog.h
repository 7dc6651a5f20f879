#pragma once
// A component that writes each of its lifecycle steps to the engine log with the frame
// number, so a game can show the order of a frame ("LifecycleLog" in scene files). Fields:
// "label" (default: the object's name), "routine" (also log a routine's next-frame and
// end-of-frame resumes), "frames" (log frame steps of the first N frames only; default all).

#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {

class LifecycleLog : public Component {
 public:
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"label", "routine", "frames"}; }

 protected:
  void OnWake() override { Note("wake"); }
  void OnStart() override;
  void OnFrame() override { Note("frame"); }
  void OnLateFrame() override { Note("late frame"); }
  void OnDestroyed() override { Note("destroy"); }
  void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }
  void OnQuit() override { Note("quit"); }

 private:
  void Note(const std::string& step);
  std::string label_;
  bool routine_ = false;  // also run a routine that notes next-frame and end-of-frame resumes
  int64_t frames_ = -1;   // frames whose steps are logged; -1: every frame
};

// "Dispatcher" and "LifecycleLog"; engine/Engine.h registers every part's components.
void RegisterCoreComponents();

}  // namespace engine
