#pragma once
// Frame routines: C++20 coroutines that run on the main thread across frames.
//
//   engine::Routine Blink(Lamp& lamp) {
//     while (true) {
//       lamp.Toggle();
//       co_await engine::Wait::Seconds(0.5f);
//     }
//   }
//   lamp.StartRoutine(Blink(lamp));
//
// A routine awaits Wait::Seconds (game time), Wait::NextFrame, Wait::EndOfFrame, Wait::Until
// (checked once a frame), an AsyncOperation (co_await *op) or another Routine, which then
// runs nested and resumes its caller when it ends. An exception that escapes a nested routine
// reaches its caller; one that escapes a started routine is logged and ends it.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/Time.h"

namespace engine {

using RoutineId = uint64_t;
class AsyncOperation;
struct RoutineTask;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineTask* task = nullptr;
    Handle continuation;  // the routine awaiting this one
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Frames come from a pool of contiguous blocks, so that a frame's routines resume without
    // chasing frames scattered over the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();

  // Awaiting a routine runs it nested inside the awaiting one.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume();

  Handle Release() { return std::exchange(handle_, {}); }
  // Moved away: started, awaited or released.
  bool Empty() const noexcept { return !handle_; }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

enum class WaitKind : uint8_t { None, NextFrame, Seconds, EndOfFrame, Until, Operation };

// What a started routine waits for: the part of it a frame phase reads. Owned by the routine
// scheduler, which keeps these contiguous and tells their routines when it moves them.
struct RoutineTask {
  struct Extra {
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation> operation;
  };

  Routine::Handle waiting;  // the innermost routine, parked at a wait
  // The frame it parked in, or for an end-of-frame wait the frame phase: it resumes in a later
  // frame, or for an end-of-frame wait in a later phase.
  int64_t parked = 0;
  double until = 0;
  std::unique_ptr<Extra> extra;  // only for condition and operation waits
  WaitKind wait = WaitKind::None;
  bool finished = false;
  bool cancelled = false;

  // The frame phase now running.
  static inline int64_t currentPhase = 0;

  void Park(Routine::Handle h, WaitKind kind) {
    waiting = h;
    wait = kind;
    parked = kind == WaitKind::EndOfFrame ? currentPhase : Time::frameCount;
  }
};

namespace Wait {

// Each wait is its own small awaiter so that the common ones carry nothing to construct.
template <WaitKind Kind>
struct Simple {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().task->Park(h, Kind); }
  void await_resume() const noexcept {}
};

struct SecondsAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct UntilAwaiter {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

struct OperationAwaiter {
  std::shared_ptr<AsyncOperation> operation;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

inline Simple<WaitKind::NextFrame> NextFrame() {
  return {};
}
inline Simple<WaitKind::EndOfFrame> EndOfFrame() {
  return {};
}
inline SecondsAwaiter Seconds(double seconds) {
  return {seconds};
}
inline UntilAwaiter Until(std::function<bool()> condition) {
  return {std::move(condition)};
}
OperationAwaiter For(std::shared_ptr<AsyncOperation> operation);

}  // namespace Wait

}  // namespace engine
