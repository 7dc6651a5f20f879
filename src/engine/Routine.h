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
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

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
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();

  // Awaiting a routine runs it nested inside the awaiting one.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume();

  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

enum class WaitKind : uint8_t { None, NextFrame, Seconds, EndOfFrame, Until, Operation };

// One started routine and what it waits for. Owned by the world's scheduler.
struct RoutineTask {
  RoutineId id = 0;
  const void* owner = nullptr;    // the scene object the routine ends with
  const void* starter = nullptr;  // the component that started it
  Routine::Handle root;
  std::coroutine_handle<> waiting;
  WaitKind wait = WaitKind::None;
  uint64_t parkedPhase = 0;
  double until = 0;
  std::function<bool()> condition;
  std::shared_ptr<AsyncOperation> operation;
  bool running = false;
  bool finished = false;
  bool cancelled = false;

  // The frame phase now running; a routine never resumes in the phase it parked in.
  static inline uint64_t currentPhase = 0;

  void Park(std::coroutine_handle<> h, WaitKind kind);
};

namespace Wait {

struct Awaiter {
  WaitKind kind;
  double seconds = 0;
  std::function<bool()> condition;
  std::shared_ptr<AsyncOperation> operation;

  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

inline Awaiter NextFrame() { return {WaitKind::NextFrame, 0, nullptr, nullptr}; }
inline Awaiter EndOfFrame() { return {WaitKind::EndOfFrame, 0, nullptr, nullptr}; }
inline Awaiter Seconds(double seconds) { return {WaitKind::Seconds, seconds, nullptr, nullptr}; }
inline Awaiter Until(std::function<bool()> condition) {
  return {WaitKind::Until, 0, std::move(condition), nullptr};
}
Awaiter For(std::shared_ptr<AsyncOperation> operation);

}  // namespace Wait

}  // namespace engine
