#pragma once
// Net::ManualResetEvent: stays signalled once set, until reset; waiters may give up after a
// time.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace Net {

class ManualResetEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }
  // True when the event was signalled within `ms`; a stop request ends the wait early.
  bool WaitFor(int32_t ms, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, stop, std::chrono::milliseconds(ms), [&] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool signalled_ = false;
};

}  // namespace Net
