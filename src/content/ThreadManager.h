#pragma once
// The background file worker. Callers queue keyed work items; a worker thread polls the queue
// every millisecond (and wakes at once for a new item), takes one item per pass and starts its
// transfer on the HTTP client without waiting for it. Progress and completion notifications
// reach the receiver of the latest AddEvent on the HTTP client's thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/Singleton.h"
#include "content/ThreadEvent.h"
#include "engine/PendingWork.h"

namespace Velmora {

class ThreadManager : public Singleton<ThreadManager> {
 public:
  using Receiver = std::function<void(NotiData)>;

  // Replaces the receiver and queues the item; starts the worker again after Dispose.
  void AddEvent(ThreadEvent ev, Receiver func);
  // Stops the worker thread; transfers already started still report.
  void Dispose();

  // The "UpdateProgress" text: kilobytes per second with two decimals, "1.00 kb/s".
  static std::string SpeedText(double bytesReceived, double elapsedSeconds);

 private:
  friend class Singleton<ThreadManager>;
  ThreadManager();

  void Loop(std::stop_token stop);
  void Dispatch(const ThreadEvent& ev);
  void StartDownload(const std::vector<std::string>& params);
  // The notification sink: forwards to the current receiver outside the lock.
  void SyncEvent(NotiData data);

  std::jthread thread;
  Receiver func;            // guarded by m_lockObject
  std::mutex m_lockObject;  // the queue and the receiver
  std::condition_variable_any wake;
  // A queued item is pending work until its transfer has started, while the worker runs.
  struct Queued {
    ThreadEvent event;
    engine::PendingWork::Token pending;
  };
  std::deque<Queued> events;  // guarded by m_lockObject
};

}  // namespace Velmora
