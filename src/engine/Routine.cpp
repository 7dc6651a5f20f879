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

void RoutineTask::Park(Routine::Handle h, WaitKind kind) {
  waiting = h;
  wait = kind;
  parkedPhase = currentPhase;
  parkedFrame = Time::frameCount;
}

namespace Wait {

OperationAwaiter For(std::shared_ptr<AsyncOperation> operation) { return {std::move(operation)}; }

void SecondsAwaiter::await_suspend(Routine::Handle h) const noexcept {
  RoutineTask* task = h.promise().task;
  task->Park(h, WaitKind::Seconds);
  task->until = Time::time + seconds;
}

void UntilAwaiter::await_suspend(Routine::Handle h) {
  RoutineTask* task = h.promise().task;
  task->Park(h, WaitKind::Until);
  if (!task->extra) task->extra = std::make_unique<RoutineTask::Extra>();
  task->extra->condition = std::move(condition);
}

void OperationAwaiter::await_suspend(Routine::Handle h) {
  RoutineTask* task = h.promise().task;
  task->Park(h, WaitKind::Operation);
  if (!task->extra) task->extra = std::make_unique<RoutineTask::Extra>();
  task->extra->operation = std::move(operation);
}

}  // namespace Wait
}  // namespace engine
