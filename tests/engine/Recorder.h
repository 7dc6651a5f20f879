/*
 * Records each lifecycle call of a component as "label:step" in one list shared by the whole
 * process, so tests can compare the order across objects. A WorldReset held for the length of a
 * test registers the component type and gives the test an empty world and list.
 */
#pragma once
// Test components that record their lifecycle steps into a shared journal.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace enginetest {

inline std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}

class Recorder : public engine::Component {
 public:
  std::string label = "r";
  void Configure(const nlohmann::json& fields) override { label = fields.value("label", label); }

 protected:
  void Note(const std::string& step) { journal().push_back(label + ":" + step); }
  void OnWake() override { Note("wake"); }
  void OnStart() override { Note("start"); }
  void OnFrame() override { Note("frame"); }
  void OnLateFrame() override { Note("late"); }
  void OnDestroyed() override { Note("destroy"); }
  void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }
  void OnQuit() override { Note("quit"); }
};

struct WorldReset {
  WorldReset() {
    engine::ComponentRegistry::Register<Recorder>("Recorder");
    // Comes before the clear, so steps noted while old objects are torn down do not stay in the
    // list.
    engine::World::Get().Reset();
    journal().clear();
  }
  ~WorldReset() { engine::World::Get().Reset(); }
};

}  // namespace enginetest
