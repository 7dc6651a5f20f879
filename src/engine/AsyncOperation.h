#pragma once
// Work that finishes over several frames (a scene load, a bundle open, an asset load, a web
// request). Routines await it with `co_await *operation` or Wait::For(operation); they resume
// in the first routine phase after IsDone() turns true. Progress and completion may be set from
// any thread. An operation whose work runs on another thread holds a PendingWork token until it
// finishes; in an unpaced run it is then seen done from the frame after the one it finished in,
// never sooner, so the frame a routine resumes in does not depend on the machine's speed.

#include <atomic>
#include <memory>

#include "engine/PendingWork.h"
#include "engine/Routine.h"

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;

  virtual bool IsDone() const {
    if (!done_.load(std::memory_order_acquire)) return false;
    const int64_t finished = finishedFrame_.load(std::memory_order_acquire);
    return finished < 0 || PendingWork::Visible(finished);
  }
  float Progress() const { return progress_.load(std::memory_order_acquire); }

  Wait::OperationAwaiter operator co_await() { return Wait::For(shared_from_this()); }

 protected:
  void SetProgress(float progress) { progress_.store(progress, std::memory_order_release); }
  // Called on the thread that starts the work, before the work can finish; the work takes its
  // turn (PendingWork::Token::AwaitTurn) where it can.
  void StartInBackground() {
    pending_ = PendingWork::StartInTurn();
    finishedFrame_.store(0, std::memory_order_release);
  }
  bool AwaitTurn(std::stop_token stop = {}) const { return pending_.AwaitTurn(stop); }
  void Finish() {
    if (pending_.Held()) finishedFrame_.store(PendingWork::Frame(), std::memory_order_release);
    progress_.store(1.0f, std::memory_order_release);
    done_.store(true, std::memory_order_release);
    pending_.Release();
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<float> progress_{0.0f};
  std::atomic<int64_t> finishedFrame_{-1};  // -1: not background work
  PendingWork::Token pending_;
};

}  // namespace engine
