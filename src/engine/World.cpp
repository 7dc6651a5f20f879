/*
 * Takes components through their lifecycle and walks them each frame. Wake queues a component for
 * StartPending, and the frame steps then run started components from cached lists that are rebuilt
 * when the dirty flag is set. Destruction happens in two stages: DestroyNow detaches and notifies,
 * while FlushDestroyed releases the memory, so raw pointers in the lists stay valid in between.
 * Exceptions from component steps are caught one step at a time, so one failure does not keep the
 * others from running.
 */
#include "engine/World.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {

namespace {

// Runs one lifecycle step; an exception it throws is logged with the object's name instead of
// ending the frame. A failed start step also fails the app.
template <class F>
void Guarded(Component* c, const char* step, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::string message = std::string(step) + " step of " + c->Object().Name() + " failed: " + e.what();
    Log::Error(message);
    if (std::string_view(step) == "start") Application::Fail(e.what());
  }
}

}  // namespace

World& World::Get() {
  static World world;
  return world;
}

World::World() : scene_(std::make_unique<Scene>("")) {}

void World::Reset() {
  // A copy is walked because DestroyNow erases each root from the original list.
  for (auto& root : std::vector(scene_->roots_)) DestroyNow(root.get());
  for (auto& root : std::vector(kept_)) DestroyNow(root.get());
  FlushDestroyed();
  routines_.Clear();
  loads_.clear();
  pendingStart_.clear();
  scene_ = std::make_unique<Scene>("");
  dirty_ = true;
}

void World::ReplaceScene(std::unique_ptr<Scene> next) {
  for (auto& root : std::vector(scene_->roots_)) DestroyNow(root.get());
  // The old scene stays allocated until its objects are flushed at the end of the frame.
  retiredScenes_.push_back(std::move(scene_));
  scene_ = std::move(next);
  for (auto& root : scene_->roots_) root->scene_ = scene_.get();
  dirty_ = true;
}

void World::Wake(SceneObject& object) {
  // Components wake in the order they were added; a wake step may add more components.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component* c = object.components_[i].get();
    if (c->woke_ || c->destroyed_) continue;
    c->woke_ = true;
    pendingStart_.push_back(c);
    Guarded(c, "wake", [c] { c->OnWake(); });
    // The step may have deactivated or destroyed its own object. The remaining components stay
    // unwoken, and the woke_ flag lets a later call carry on from there.
    if (!object.activeInHierarchy_ || object.destroyed_) return;
  }
}

void World::RebuildIfDirty() {
  if (!dirty_) return;
  dirty_ = false;
  active_.clear();
  framers_.clear();
  lateFramers_.clear();
  ForEachObject([this](SceneObject& o) {
    // Skips this object alone; the walk still visits its children, which are tested by their own
    // flags.
    if (!o.activeInHierarchy_ || o.destroyed_) return;
    for (auto& c : o.components_) {
      active_.push_back(c.get());
      if (!c->noFrameStep_) framers_.push_back(c.get());
      if (!c->noLateFrameStep_) lateFramers_.push_back(c.get());
    }
  });
}

void World::StartPending() {
  std::vector<Component*> pending;
  // Swapping first means components woken by a start step land in the emptied list and wait for
  // the next call.
  pending.swap(pendingStart_);
  for (Component* c : pending) {
    if (c->destroyed_ || c->started_) continue;
    // Not ready yet, so it is queued again and retried on each call until it is enabled and
    // active.
    if (!c->enabled_ || !c->object_->activeInHierarchy_) {
      pendingStart_.push_back(c);
      continue;
    }
    // Set before the call, so a start step that throws is not run again.
    c->started_ = true;
    Guarded(c, "start", [c] { c->OnStart(); });
  }
}

// The list holds only components of active objects as of the last rebuild; while nothing has
// changed since, the object's flag need not be read again.
template <class Step>
void World::RunSteps(std::vector<Component*>& list, const char* name, Step step) {
  RebuildIfDirty();
  // A step may rebuild the lists: walk a list that stays put until this walk ends.
  std::vector<Component*> walking;
  walking.swap(list);
  for (size_t i = 0, n = walking.size(); i < n; ++i) {
    Component* c = walking[i];
    if (!c->started_ || !c->enabled_ || c->destroyed_) continue;
    // A set dirty flag means an earlier step in this walk may have deactivated the object.
    if (dirty_ && !c->object_->activeInHierarchy_) continue;
    Guarded(c, name, [c, &step] { step(c); });
  }
  // Hands the walked list back when nothing changed. Without this the list would stay empty, since
  // a clean RebuildIfDirty does not refill it. If it was refilled or marked dirty meanwhile, the
  // old list is dropped.
  if (list.empty() && !dirty_) list.swap(walking);
}

void World::RunFrameSteps() {
  RunSteps(framers_, "frame", [](Component* c) { c->OnFrame(); });
}

void World::RunLateFrameSteps() {
  RunSteps(lateFramers_, "late frame", [](Component* c) { c->OnLateFrame(); });
}

void World::NotifyPause(bool paused) {
  RebuildIfDirty();
  for (size_t i = 0, n = active_.size(); i < n; ++i)
    if (Component* c = active_[i]; !c->destroyed_ && c->woke_)
      Guarded(c, "pause", [c, paused] { c->OnPause(paused); });
}

void World::NotifyQuit() {
  RebuildIfDirty();
  for (size_t i = 0, n = active_.size(); i < n; ++i)
    if (Component* c = active_[i]; !c->destroyed_ && c->woke_) Guarded(c, "quit", [c] { c->OnQuit(); });
}

void World::QueueDestroy(SceneObject* object) {
  destroyQueue_.push_back(object->shared_from_this());
}

void World::QueueDestroy(Component* component) {
  // A component its object no longer holds yields a null pointer and is not queued.
  if (auto ptr = component->object_->ComponentPtr(component))
    componentDestroyQueue_.push_back(std::move(ptr));
}

void World::DestroyNow(Component* component) {
  if (component->destroyed_) return;
  SceneObject& object = *component->object_;
  auto ptr = object.ComponentPtr(component);
  // Marked before OnDestroyed runs, so a destroy step that destroys its own component again
  // returns at once.
  component->destroyed_ = true;
  StopAll(component);
  if (component->woke_) Guarded(component, "destroy", [component] { component->OnDestroyed(); });
  std::erase(object.components_, ptr);
  componentGraveyard_.push_back(std::move(ptr));
  dirty_ = true;
}

void World::DestroyNow(SceneObject* object) {
  if (object->destroyed_) return;
  // Keeps the object alive after it is erased from its owner's list below.
  auto self = object->shared_from_this();
  object->destroyed_ = true;
  StopAll(object);
  // The object's own components are notified before its children are destroyed. Copies are walked
  // because destroy steps can change the lists.
  for (auto& c : std::vector(object->components_)) {
    if (c->destroyed_) continue;
    c->destroyed_ = true;
    StopAll(c.get());
    if (c->woke_) Guarded(c.get(), "destroy", [&c] { c->OnDestroyed(); });
  }
  for (auto& child : std::vector(object->transform_.children_)) DestroyNow(child.get());

  auto& siblings = object->transform_.parent_ ? object->transform_.parent_->transform_.children_
                                              : (object->kept_ ? kept_ : object->scene_->roots_);
  std::erase(siblings, self);
  graveyard_.push_back(std::move(self));
  dirty_ = true;
}

void World::FlushDestroyed() {
  // Destroy steps may queue further objects or components, so this repeats until both queues stay
  // empty. An entry queued twice is harmless: the second DestroyNow sees destroyed_ and returns.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& o : objects) DestroyNow(o.get());
    auto components = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& c : components) DestroyNow(c.get());
  }
  // These are raw pointers, so destroyed components must leave the list before the graveyards
  // release them.
  std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
  routines_.Sweep();
  graveyard_.clear();
  componentGraveyard_.clear();
  retiredScenes_.clear();
}

RoutineId World::Start(Component& owner, Routine routine) {
  // Passes both the object and the component, the two keys that DestroyNow hands to StopAll.
  return routines_.Start(owner.object_, &owner, std::move(routine));
}

void World::Stop(RoutineId id) {
  routines_.Stop(id);
}
void World::StopAll(const void* key) {
  routines_.StopAll(key);
}
void World::ResumeRoutines() {
  routines_.ResumeReady(false);
}
void World::ResumeEndOfFrameRoutines() {
  routines_.ResumeReady(true);
}

}  // namespace engine
