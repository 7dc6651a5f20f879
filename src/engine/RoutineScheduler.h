#pragma once
// Runs the started frame routines. What each routine waits for lives in one contiguous array in
// start order, so a phase walks it without chasing pointers; who started a routine lives in a
// parallel array that only starts, stops and sweeps read. Routines started while a phase runs
// wait in a side queue (stable addresses) and join the arrays when no routine is running.

#include <deque>
#include <vector>

#include "engine/Routine.h"

namespace engine {

class RoutineScheduler {
 public:
  ~RoutineScheduler() { Clear(); }

  RoutineId Start(const void* owner, const void* starter, Routine routine);
  void Stop(RoutineId id);
  // Stops the routines of a scene object or started by a component.
  void StopAll(const void* ownerOrStarter);
  // Resumes the routines whose wait is over: frame, seconds, condition and operation waits,
  // or, at the end of the frame, end-of-frame waits.
  void ResumeReady(bool endOfFrame);
  // Destroys the routines that ended or were stopped.
  void Sweep();
  void Clear();
  size_t Count() const { return tasks_.size() + incoming_.size(); }

 private:
  struct Origin {
    RoutineId id = 0;
    const void* owner = nullptr;    // the scene object the routine ends with
    const void* starter = nullptr;  // the component that started it
    Routine::Handle root;
  };
  struct Incoming {
    RoutineTask task;
    Origin origin;
  };

  void Resume(RoutineTask& task, Routine::Handle root);
  static void Failed(Routine::Handle root);
  void Adopt();
  static void Rebind(RoutineTask& task, Routine::Handle root);
  template <class F>
  void ForEach(F&& f) {
    for (size_t i = 0; i < tasks_.size(); ++i) f(tasks_[i], origins_[i]);
    for (auto& t : incoming_) f(t.task, t.origin);
  }

  std::vector<RoutineTask> tasks_;
  std::vector<Origin> origins_;  // beside tasks_, index for index
  std::deque<Incoming> incoming_;
  RoutineId nextId_ = 1;
  int64_t phase_ = 1;
  int running_ = 0;
  bool sweepNeeded_ = false;
};

}  // namespace engine
