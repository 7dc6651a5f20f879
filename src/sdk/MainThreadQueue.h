#pragma once
// Where the desktop stand-ins deliver their answers: actions due at a game time (or posted
// from any thread for the next pump), run on the main thread in due order, then in posting
// order. The platform components pump it every frame, so SDK answers arrive on the main
// thread in a later frame than the request, as a real SDK's do.

#include <functional>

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
  // Forgets everything pending (tests).
  static void Clear();
};

}  // namespace sdk
