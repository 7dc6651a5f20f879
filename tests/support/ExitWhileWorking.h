#pragma once
// For death tests that a worker thread may still use a static (a queue, a registry) while
// exit() runs the static destructors: the sanitizers turn a use of freed memory into a nonzero
// exit, which the test's EXPECT_EXIT sees.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

namespace testsupport {

// Starts a detached thread that repeats `step` without end and, once a step has run, exits the
// process with 0 while the thread keeps going.
[[noreturn]] inline void ExitWhileAThreadRepeats(std::function<void()> step) {
  static std::atomic<bool> stepped = false;
  std::thread([step = std::move(step)] {
    while (true) {
      step();
      stepped = true;
      std::this_thread::yield();
    }
  }).detach();
  while (!stepped) std::this_thread::yield();
  std::exit(0);
}

}  // namespace testsupport
