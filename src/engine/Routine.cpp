#include "engine/Routine.h"

#include "engine/AsyncOperation.h"
#include "engine/Time.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& promise = h.promise();
  if (promise.continuation) return promise.continuation;
  if (promise.task) promise.task->finished = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  handle_.promise().task = parent.promise().task;
  handle_.promise().continuation = parent;
  return handle_;
}

void Routine::await_resume() {
  if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

void RoutineTask::Park(std::coroutine_handle<> h, WaitKind kind) {
  waiting = h;
  wait = kind;
  parkedPhase = currentPhase;
}

namespace Wait {

Awaiter For(std::shared_ptr<AsyncOperation> operation) {
  return {WaitKind::Operation, 0, nullptr, std::move(operation)};
}

void Awaiter::await_suspend(Routine::Handle h) {
  RoutineTask* task = h.promise().task;
  task->Park(h, kind);
  task->until = Time::time + seconds;
  if (condition) task->condition = std::move(condition);
  if (operation) task->operation = std::move(operation);
}

}  // namespace Wait
}  // namespace engine
