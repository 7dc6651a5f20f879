/*
 * Runs each started routine at once up to its first wait, then resumes it from the frame phases
 * when that wait is over. Stopping only marks a task; Sweep later destroys the marked and the
 * ended ones together. While running_ is above zero tasks are neither adopted nor swept, because
 * executing routines hold pointers to them, and whenever tasks do move Rebind repairs those
 * pointers.
 */
#include "engine/RoutineScheduler.h"

#include "engine/AsyncOperation.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {

RoutineId RoutineScheduler::Start(const void* owner, const void* starter, Routine routine) {
  Routine::Handle root = routine.Release();
  // Ids count from 1, so 0 means nothing was started.
  if (!root) return 0;
  Incoming& started = incoming_.emplace_back();
  started.origin = {nextId_++, owner, starter, root};
  started.task.waiting = root;
  root.promise().task = &started.task;
  RoutineId id = started.origin.id;
  Resume(started.task, root);
  return id;
}

void RoutineScheduler::Stop(RoutineId id) {
  ForEach([&](RoutineTask& t, const Origin& o) {
    // Only marked here, since the routine being stopped may be the one making this call.
    if (o.id == id) t.cancelled = sweepNeeded_ = true;
  });
}

void RoutineScheduler::StopAll(const void* key) {
  ForEach([&](RoutineTask& t, const Origin& o) {
    if (o.owner == key || o.starter == key) t.cancelled = sweepNeeded_ = true;
  });
}

inline void RoutineScheduler::Resume(RoutineTask& task, Routine::Handle root) {
  // The old wait is cleared before resuming because the routine may park again during the call;
  // clearing afterwards would erase its new wait.
  Routine::Handle h = std::exchange(task.waiting, {});
  if (task.extra) {
    task.extra->condition = nullptr;
    task.extra->operation.reset();
  }
  task.wait = WaitKind::None;
  ++running_;
  h.resume();
  --running_;
  if (!task.finished) return;
  sweepNeeded_ = true;
  // Errors of nested routines arrive here only if no caller caught them.
  if (root.promise().error) Failed(root);
}

void RoutineScheduler::Failed(Routine::Handle root) {
  try {
    std::rethrow_exception(root.promise().error);
  } catch (const std::exception& e) {
    Log::Error(std::string("frame routine failed: ") + e.what());
  } catch (...) {
    Log::Error("frame routine failed");
  }
}

void RoutineScheduler::Rebind(RoutineTask& task, Routine::Handle root) {
  root.promise().task = &task;
  // Walks from the innermost routine outwards: if A awaits B and B awaits C, this updates C, then
  // B. The root A is set above, which also covers a finished task with no waiting handle.
  for (Routine::Handle h = task.waiting; h && h != root; h = h.promise().continuation)
    h.promise().task = &task;
}

void RoutineScheduler::Adopt() {
  if (incoming_.empty() || running_) return;
  const RoutineTask* before = tasks_.data();
  size_t first = tasks_.size();
  for (auto& t : incoming_) {
    tasks_.push_back(std::move(t.task));
    origins_.push_back(t.origin);
  }
  incoming_.clear();
  // A reallocation moved every task; otherwise only the new ones moved.
  for (size_t i = tasks_.data() == before ? first : 0; i < tasks_.size(); ++i)
    Rebind(tasks_[i], origins_[i].root);
}

void RoutineScheduler::ResumeReady(bool endOfFrame) {
  Adopt();
  // An end-of-frame wait made during phase 8 is stamped 8 and fails the parked < phase_ test until
  // a later phase, so a looping routine resumes once per walk.
  RoutineTask::currentPhase = ++phase_;
  const int64_t frame = Time::frameCount;
  // Indexing, not iterators: nothing here moves tasks_ (new routines go to incoming_). A task
  // whose routine runs or has ended waits for nothing.
  for (size_t i = 0, n = tasks_.size(); i < n; ++i) {
    RoutineTask& t = tasks_[i];
    if (t.cancelled) continue;
    bool ready = false;
    switch (t.wait) {
      case WaitKind::NextFrame:
        ready = !endOfFrame && t.parked < frame;
        break;
      case WaitKind::EndOfFrame:
        ready = endOfFrame && t.parked < phase_;
        break;
      case WaitKind::Seconds:
        ready = !endOfFrame && t.parked < frame && Time::time >= t.until;
        break;
      case WaitKind::Until:
        // The frame test comes first, so the condition is not called in the frame the routine
        // parked in.
        ready = !endOfFrame && t.parked < frame && t.extra->condition();
        break;
      case WaitKind::Operation:
        ready = !endOfFrame && t.parked < frame && t.extra->operation->IsDone();
        break;
      case WaitKind::None:
        break;
    }
    if (ready) Resume(t, origins_[i].root);
  }
  Sweep();
}

void RoutineScheduler::Sweep() {
  if (!sweepNeeded_ || running_) return;
  sweepNeeded_ = false;
  // Brings in the side queue first, so that routines which ended during their very first run are
  // swept too.
  Adopt();
  size_t write = 0;
  for (size_t read = 0; read < tasks_.size(); ++read) {
    RoutineTask& t = tasks_[read];
    if (t.finished || t.cancelled) {
      // Nested Routine objects held in the root's frame are destroyed along with it.
      origins_[read].root.destroy();
      continue;
    }
    // Closes gaps while keeping start order: if task 1 of 0 to 3 ended, 2 moves to 1 and 3 to 2,
    // and 0 stays put.
    if (write != read) {
      tasks_[write] = std::move(t);
      origins_[write] = origins_[read];
      Rebind(tasks_[write], origins_[write].root);
    }
    ++write;
  }
  tasks_.resize(write);
  origins_.resize(write);
}

void RoutineScheduler::Clear() {
  // Destroys at once without checking running_, so no routine may be executing. nextId_ carries
  // on, so old ids are not reused.
  ForEach([](RoutineTask&, Origin& o) { o.root.destroy(); });
  tasks_.clear();
  origins_.clear();
  incoming_.clear();
  sweepNeeded_ = false;
}

}  // namespace engine
