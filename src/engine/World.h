#pragma once
// The engine's state behind the public classes: the current scene, the objects kept across
// scenes, the ordered component lists the frame walks, components waiting to start, the
// routine scheduler and the objects destroyed this frame (kept allocated until the frame ends
// so that raw pointers held by a walk in progress stay valid).

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/RoutineScheduler.h"
#include "engine/Scene.h"

namespace engine {

class World {
 public:
  static World& Get();

  Scene& CurrentScene() { return *scene_; }
  std::vector<std::shared_ptr<SceneObject>>& KeptRoots() { return kept_; }
  void ReplaceScene(std::unique_ptr<Scene> next);
  // Destroys every object, kept ones too, and forgets pending work (tests and shutdown).
  void Reset();

  void MarkDirty() { dirty_ = true; }
  void Woke(Component* component) { pendingStart_.push_back(component); }
  void Wake(SceneObject& object);
  void QueueDestroy(SceneObject* object);
  void QueueDestroy(Component* component);
  void DestroyNow(SceneObject* object);
  void DestroyNow(Component* component);

  // Frame phases, in order.
  void StartPending();
  void RunFrameSteps();
  void RunLateFrameSteps();
  void ResumeRoutines();
  void ResumeEndOfFrameRoutines();
  void FlushDestroyed();
  void NotifyPause(bool paused);
  void NotifyQuit();
  void ProgressSceneLoads();

  RoutineId Start(Component& owner, Routine routine);
  void Stop(RoutineId id);
  void StopAll(const void* owner);
  size_t RoutineCount() const { return routines_.Count(); }

  void TrackLoad(std::shared_ptr<SceneLoad> load) { loads_.push_back(std::move(load)); }

  // Walks the loaded scenes' objects depth-first (current scene, then kept objects).
  template <class F>
  void ForEachObject(F&& f) {
    for (auto& root : std::vector(scene_->roots_)) Walk(*root, f);
    for (auto& root : std::vector(kept_)) Walk(*root, f);
  }

 private:
  World();
  template <class F>
  static void Walk(SceneObject& object, F& f) {
    f(object);
    for (auto& child : std::vector(object.transform().Children())) Walk(*child, f);
  }
  void RebuildIfDirty();
  template <class Step>
  void RunSteps(std::vector<Component*>& list, const char* name, Step step);

  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<Scene>> retiredScenes_;
  std::vector<std::shared_ptr<SceneObject>> kept_;
  bool dirty_ = true;
  std::vector<Component*> active_;       // components of active objects, in scene order
  std::vector<Component*> framers_;      // those of them with a frame step
  std::vector<Component*> lateFramers_;  // those of them with a late frame step
  std::vector<Component*> pendingStart_;
  std::vector<std::shared_ptr<SceneObject>> destroyQueue_;
  std::vector<std::shared_ptr<Component>> componentDestroyQueue_;
  std::vector<std::shared_ptr<SceneObject>> graveyard_;
  std::vector<std::shared_ptr<Component>> componentGraveyard_;
  RoutineScheduler routines_;
  std::vector<std::shared_ptr<SceneLoad>> loads_;
};

}  // namespace engine
