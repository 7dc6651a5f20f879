#include "engine/World.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {

World& World::Get() {
  static World world;
  return world;
}

World::World() : scene_(std::make_unique<Scene>("")) {}

void World::Reset() {
  for (auto& root : std::vector(scene_->roots_)) DestroyNow(root.get());
  for (auto& root : std::vector(kept_)) DestroyNow(root.get());
  FlushDestroyed();
  for (auto& task : tasks_)
    if (task->root) task->root.destroy();
  tasks_.clear();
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
    c->OnWake();
    if (!object.activeInHierarchy_ || object.destroyed_) return;
  }
}

void World::RebuildIfDirty() {
  if (!dirty_) return;
  dirty_ = false;
  active_.clear();
  ForEachObject([this](SceneObject& o) {
    if (!o.activeInHierarchy_ || o.destroyed_) return;
    for (auto& c : o.components_) active_.push_back(c.get());
  });
}

void World::StartPending() {
  std::vector<Component*> pending;
  pending.swap(pendingStart_);
  for (Component* c : pending) {
    if (c->destroyed_ || c->started_) continue;
    if (!c->enabled_ || !c->object_->activeInHierarchy_) {
      pendingStart_.push_back(c);
      continue;
    }
    c->started_ = true;
    c->OnStart();
  }
}

void World::RunFrameSteps() {
  RebuildIfDirty();
  for (size_t i = 0, n = active_.size(); i < n; ++i) {
    Component* c = active_[i];
    if (c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnFrame();
  }
}

void World::RunLateFrameSteps() {
  RebuildIfDirty();
  for (size_t i = 0, n = active_.size(); i < n; ++i) {
    Component* c = active_[i];
    if (c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnLateFrame();
  }
}

void World::NotifyPause(bool paused) {
  RebuildIfDirty();
  for (size_t i = 0, n = active_.size(); i < n; ++i)
    if (!active_[i]->destroyed_ && active_[i]->woke_) active_[i]->OnPause(paused);
}

void World::NotifyQuit() {
  RebuildIfDirty();
  for (size_t i = 0, n = active_.size(); i < n; ++i)
    if (!active_[i]->destroyed_ && active_[i]->woke_) active_[i]->OnQuit();
}

void World::QueueDestroy(SceneObject* object) { destroyQueue_.push_back(object->shared_from_this()); }

void World::QueueDestroy(Component* component) {
  if (auto ptr = component->object_->ComponentPtr(component)) componentDestroyQueue_.push_back(std::move(ptr));
}

void World::DestroyNow(Component* component) {
  if (component->destroyed_) return;
  SceneObject& object = *component->object_;
  auto ptr = object.ComponentPtr(component);
  component->destroyed_ = true;
  StopAll(component);
  if (component->woke_) component->OnDestroyed();
  std::erase(object.components_, ptr);
  componentGraveyard_.push_back(std::move(ptr));
  dirty_ = true;
}

void World::DestroyNow(SceneObject* object) {
  if (object->destroyed_) return;
  auto self = object->shared_from_this();
  object->destroyed_ = true;
  StopAll(object);
  for (auto& c : std::vector(object->components_)) {
    if (c->destroyed_) continue;
    c->destroyed_ = true;
    StopAll(c.get());
    if (c->woke_) c->OnDestroyed();
  }
  for (auto& child : std::vector(object->transform_.children_)) DestroyNow(child.get());

  auto& siblings = object->transform_.parent_ ? object->transform_.parent_->transform_.children_
                                              : (object->kept_ ? kept_ : object->scene_->roots_);
  std::erase(siblings, self);
  graveyard_.push_back(std::move(self));
  dirty_ = true;
}

void World::FlushDestroyed() {
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& o : objects) DestroyNow(o.get());
    auto components = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& c : components) DestroyNow(c.get());
  }
  std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
  Sweep();
  graveyard_.clear();
  componentGraveyard_.clear();
  retiredScenes_.clear();
}

RoutineId World::Start(Component& owner, Routine routine) {
  auto task = std::make_unique<RoutineTask>();
  task->id = nextRoutineId_++;
  task->owner = owner.object_;
  task->starter = &owner;
  task->root = routine.Release();
  if (!task->root) return 0;
  task->root.promise().task = task.get();
  RoutineTask& t = *task;
  tasks_.push_back(std::move(task));
  RoutineId id = t.id;
  t.waiting = t.root;
  Resume(t);
  return id;
}

void World::Stop(RoutineId id) {
  for (auto& t : tasks_)
    if (t->id == id) t->cancelled = true;
}

void World::StopAll(const void* key) {
  for (auto& t : tasks_)
    if (t->owner == key || t->starter == key) t->cancelled = true;
}

void World::Resume(RoutineTask& task) {
  std::coroutine_handle<> h = std::exchange(task.waiting, {});
  task.wait = WaitKind::None;
  task.condition = nullptr;
  task.operation.reset();
  task.running = true;
  h.resume();
  task.running = false;
  if (task.finished && task.root.promise().error) {
    try {
      std::rethrow_exception(task.root.promise().error);
    } catch (const std::exception& e) {
      Log::Error(std::string("frame routine failed: ") + e.what());
    } catch (...) {
      Log::Error("frame routine failed");
    }
  }
}

void World::ResumeWhere(bool endOfFrame) {
  RoutineTask::currentPhase = ++phase_;
  // Tasks started while this runs are appended and, having parked in this phase, wait.
  for (size_t i = 0; i < tasks_.size(); ++i) {
    RoutineTask& t = *tasks_[i];
    if (t.finished || t.cancelled || t.running || !t.waiting || t.parkedPhase >= phase_) continue;
    bool ready = false;
    switch (t.wait) {
      case WaitKind::EndOfFrame: ready = endOfFrame; break;
      case WaitKind::NextFrame: ready = !endOfFrame; break;
      case WaitKind::Seconds: ready = !endOfFrame && Time::time >= t.until; break;
      case WaitKind::Until: ready = !endOfFrame && t.condition(); break;
      case WaitKind::Operation: ready = !endOfFrame && t.operation->IsDone(); break;
      case WaitKind::None: break;
    }
    if (ready) Resume(*tasks_[i]);
  }
  Sweep();
}

void World::ResumeRoutines() { ResumeWhere(false); }
void World::ResumeEndOfFrameRoutines() { ResumeWhere(true); }

void World::Sweep() {
  std::erase_if(tasks_, [](const std::unique_ptr<RoutineTask>& t) {
    if (t->running || !(t->finished || t->cancelled)) return false;
    t->root.destroy();
    return true;
  });
}

}  // namespace engine
