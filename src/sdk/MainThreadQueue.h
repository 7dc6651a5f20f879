#pragma once
// Where the desktop stand-ins deliver their answers: actions due at a game time (or posted
// from any thread for the next pump), run on the main thread in due order, then in posting
// order. The platform components pump it every frame, so SDK answers arrive on the main
// thread in a later frame than the request, as a real SDK's do.

#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/PendingWork.h"

namespace sdk {

class MainThreadQueue {
 public:
  // Main thread: runs once game time has advanced by `delaySeconds`, at the earliest in the
  // next pump.
  static void Defer(double delaySeconds, std::function<void()> action);
  // Any thread: runs at the next pump.
  static void Post(std::function<void()> action);
  // Work a stand-in does on every pump (posting due notifications).
  static void AddTicker(std::function<void()> ticker);
  // Runs what is due; safe to call several times a frame.
  static void Pump();
  // Main thread, once the game has stopped: runs what was posted and what was deferred without a
  // delay, ignoring the next-frame rule, again while that work hands on more or background work
  // the queue was told of is still out, for at most `budget`. Work deferred to a later game time
  // is dropped. False when the budget ran out first.
  static bool Finish(std::chrono::milliseconds budget);
  // Background work whose answer is due on the main thread: started on the main thread, ended
  // from any thread with the answer (or none, when the work gave up). The answer runs as
  // Defer(0, answer) at the start would have once it is given: at the earliest in the first
  // pump of a later frame. Finish waits for work under way.
  struct Pending {
    double time;
    int64_t frame;
    engine::PendingWork::Token work;  // an unpaced run's frames wait for it
  };
  static Pending StartWork();
  static void EndWork(const Pending& work, std::function<void()> answer);
  // Waits until no background work is under way, for at most `timeout` (tests step frames so).
  static bool AwaitWork(std::chrono::milliseconds timeout);
  // Forgets everything pending (tests).
  static void Clear();
};

}  // namespace sdk
