#pragma once
// Runs the started frame routines. Tasks live in one contiguous array in start order, so a
// phase walks them without chasing pointers; routines started while a phase runs wait in a
// side queue (stable addresses) and join the array when no routine is running.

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
  void Resume(RoutineTask& task);
  void Adopt();
  static void Rebind(RoutineTask& task);
  template <class F>
  void ForEach(F&& f) {
    for (auto& t : tasks_) f(t);
    for (auto& t : incoming_) f(t);
  }

  std::vector<RoutineTask> tasks_;
  std::deque<RoutineTask> incoming_;
  RoutineId nextId_ = 1;
  uint64_t phase_ = 1;
  int running_ = 0;
  bool sweepNeeded_ = false;
};

}  // namespace engine
