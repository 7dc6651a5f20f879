/*
 * Supplies the memory and the control transfers behind frame routines. Awaiting a nested routine
 * lends it the caller's task and jumps straight into it; its end jumps back to the caller, while
 * the end of a root marks the task finished. A timed, condition or operation wait records the
 * innermost handle in that task and returns control to whoever resumed the routine.
 */
#include "engine/Routine.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/AsyncOperation.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Freed frames stay inside the pool's blocks, so the address sanitizer has to be told which of
// them are off limits.
#define VELMORA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VELMORA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VELMORA_POISON(p, n) ((void)(p), (void)(n))
#define VELMORA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace {

// Routine frames by size class. Each class carves its frames one after another from blocks of
// its own, so the frames of routines started together lie together; freed frames are reused
// last in, first out. Blocks are never returned: the pool lives as long as the process.
class FramePool {
 public:
  static constexpr size_t kGrain = 16;
  static constexpr size_t kLargest = 1024;  // larger frames come from the heap
  static constexpr size_t kBlock = 64 * 1024;

  static FramePool& Get() {
    static FramePool& pool = *new FramePool;  // outlives every static that may hold a routine
    return pool;
  }

  void* Allocate(size_t size) {
    if (size > kLargest) return ::operator new(size);
    // Rounds up to whole grains: 100 bytes become class 7, a 112-byte slot. Free must be given the
    // same size to reach the same class.
    const size_t cls = (size + kGrain - 1) / kGrain;
    std::lock_guard lock(mutex_);
    Class& c = classes_[cls];
    void* frame;
    if (c.free) {
      frame = c.free;
      // The free-list link lies inside the poisoned frame, so unpoison before reading it.
      VELMORA_UNPOISON(frame, cls * kGrain);
      c.free = c.free->next;
    } else {
      if (c.next == c.end) {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlock));
        c.next = blocks_.back().get();
        // The end is cut to a whole number of slots so that next meets it exactly: class 7 fits
        // 585 slots, 65520 of 65536 bytes.
        c.end = c.next + kBlock / (cls * kGrain) * (cls * kGrain);
      }
      frame = c.next;
      c.next += cls * kGrain;
    }
    return frame;
  }

  void Free(void* frame, size_t size) noexcept {
    if (size > kLargest) return ::operator delete(frame);
    const size_t cls = (size + kGrain - 1) / kGrain;
    std::lock_guard lock(mutex_);
    Class& c = classes_[cls];
    c.free = new (frame) Node{c.free};
    VELMORA_POISON(frame, cls * kGrain);
  }

 private:
  struct Node {
    Node* next;
  };
  struct Class {
    Node* free = nullptr;
    std::byte* next = nullptr;
    std::byte* end = nullptr;
  };

  std::mutex mutex_;
  // One extra entry because a 1024-byte frame is class 64.
  Class classes_[kLargest / kGrain + 1];
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  return FramePool::Get().Allocate(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  FramePool::Get().Free(frame, size);
}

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
  // Returning the handle resumes the caller without nesting another resume on the stack. The ended
  // frame stays suspended, so its error can still be read.
  if (promise.continuation) return promise.continuation;
  if (promise.task) promise.task->finished = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  // Must be set before the nested routine runs, since its first wait parks through this pointer.
  handle_.promise().task = parent.promise().task;
  handle_.promise().continuation = parent;
  return handle_;
}

void Routine::await_resume() {
  // Rethrows inside the awaiting routine, which can catch it there; an empty routine has nothing
  // to report.
  if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

namespace Wait {

OperationAwaiter For(std::shared_ptr<AsyncOperation> operation) {
  return {std::move(operation)};
}

void SecondsAwaiter::await_suspend(Routine::Handle h) const noexcept {
  RoutineTask* task = h.promise().task;
  task->Park(h, WaitKind::Seconds);
  // The deadline is in scaled game time: 0.5 seconds asked for at time 2 ends at 2.5.
  task->until = Time::time + seconds;
}

void UntilAwaiter::await_suspend(Routine::Handle h) {
  RoutineTask* task = h.promise().task;
  task->Park(h, WaitKind::Until);
  // Allocated on the first such wait and kept for later ones.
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
