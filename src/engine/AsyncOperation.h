#pragma once
// Work that finishes over several frames (a scene load, a bundle open, an asset load, a web
// request). Routines await it with `co_await *operation` or Wait::For(operation); they resume
// in the first routine phase after IsDone() turns true. Progress and completion may be set from
// any thread.

#include <atomic>
#include <memory>

#include "engine/Routine.h"

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;

  virtual bool IsDone() const { return done_.load(std::memory_order_acquire); }
  float Progress() const { return progress_.load(std::memory_order_acquire); }

  Wait::OperationAwaiter operator co_await() { return Wait::For(shared_from_this()); }

 protected:
  void SetProgress(float progress) { progress_.store(progress, std::memory_order_release); }
  void Finish() {
    progress_.store(1.0f, std::memory_order_release);
    done_.store(true, std::memory_order_release);
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<float> progress_{0.0f};
};

}  // namespace engine
