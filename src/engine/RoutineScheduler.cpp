#include "engine/RoutineScheduler.h"

#include "engine/AsyncOperation.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {

RoutineId RoutineScheduler::Start(const void* owner, const void* starter, Routine routine) {
  Routine::Handle root = routine.Release();
  if (!root) return 0;
  RoutineTask& task = incoming_.emplace_back();
  task.id = nextId_++;
  task.owner = owner;
  task.starter = starter;
  task.root = root;
  task.waiting = root;
  root.promise().task = &task;
  RoutineId id = task.id;
  Resume(task);
  return id;
}

void RoutineScheduler::Stop(RoutineId id) {
  ForEach([&](RoutineTask& t) {
    if (t.id == id) t.cancelled = sweepNeeded_ = true;
  });
}

void RoutineScheduler::StopAll(const void* key) {
  ForEach([&](RoutineTask& t) {
    if (t.owner == key || t.starter == key) t.cancelled = sweepNeeded_ = true;
  });
}

void RoutineScheduler::Resume(RoutineTask& task) {
  Routine::Handle h = std::exchange(task.waiting, {});
  if (task.extra) {
    task.extra->condition = nullptr;
    task.extra->operation.reset();
  }
  task.wait = WaitKind::None;
  task.running = true;
  ++running_;
  h.resume();
  --running_;
  task.running = false;
  if (!task.finished) return;
  sweepNeeded_ = true;
  if (auto error = task.root.promise().error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log::Error(std::string("frame routine failed: ") + e.what());
    } catch (...) {
      Log::Error("frame routine failed");
    }
  }
}

void RoutineScheduler::Rebind(RoutineTask& task) {
  task.root.promise().task = &task;
  for (Routine::Handle h = task.waiting; h && h != task.root; h = h.promise().continuation) h.promise().task = &task;
}

void RoutineScheduler::Adopt() {
  if (incoming_.empty() || running_) return;
  const RoutineTask* before = tasks_.data();
  size_t first = tasks_.size();
  for (auto& t : incoming_) tasks_.push_back(std::move(t));
  incoming_.clear();
  // A reallocation moved every task; otherwise only the new ones moved.
  for (size_t i = tasks_.data() == before ? first : 0; i < tasks_.size(); ++i) Rebind(tasks_[i]);
}

void RoutineScheduler::ResumeReady(bool endOfFrame) {
  Adopt();
  RoutineTask::currentPhase = ++phase_;
  const int64_t frame = Time::frameCount;
  // Indexing, not iterators: nothing here moves tasks_ (new routines go to incoming_).
  for (size_t i = 0, n = tasks_.size(); i < n; ++i) {
    RoutineTask& t = tasks_[i];
    if (t.finished || t.cancelled || !t.waiting) continue;
    if (endOfFrame ? t.parkedPhase >= phase_ : t.parkedFrame >= frame) continue;
    bool ready = false;
    switch (t.wait) {
      case WaitKind::EndOfFrame: ready = endOfFrame; break;
      case WaitKind::NextFrame: ready = !endOfFrame; break;
      case WaitKind::Seconds: ready = !endOfFrame && Time::time >= t.until; break;
      case WaitKind::Until: ready = !endOfFrame && t.extra->condition(); break;
      case WaitKind::Operation: ready = !endOfFrame && t.extra->operation->IsDone(); break;
      case WaitKind::None: break;
    }
    if (ready) Resume(t);
  }
  Sweep();
}

void RoutineScheduler::Sweep() {
  if (!sweepNeeded_ || running_) return;
  sweepNeeded_ = false;
  Adopt();
  size_t write = 0;
  for (size_t read = 0; read < tasks_.size(); ++read) {
    RoutineTask& t = tasks_[read];
    if (t.finished || t.cancelled) {
      t.root.destroy();
      continue;
    }
    if (write != read) {
      tasks_[write] = std::move(t);
      Rebind(tasks_[write]);
    }
    ++write;
  }
  tasks_.resize(write);
}

void RoutineScheduler::Clear() {
  ForEach([](RoutineTask& t) { t.root.destroy(); });
  tasks_.clear();
  incoming_.clear();
  sweepNeeded_ = false;
}

}  // namespace engine
