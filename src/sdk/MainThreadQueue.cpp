#include "sdk/MainThreadQueue.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/Time.h"

namespace sdk {
namespace {

struct Queue {
  std::mutex mutex;
  struct Due {
    int64_t frame;  // deferred in this frame: runs no earlier than the next one
    std::function<void()> action;
  };
  std::multimap<std::pair<double, uint64_t>, Due> due;  // by (game time, sequence)
  std::vector<std::function<void()>> posted;
  std::vector<std::function<void()>> tickers;
  uint64_t sequence = 0;
  int working = 0;  // background work that has yet to post its answer
  std::condition_variable changed;
};

// Never destroyed: a service's worker may still answer while exit runs the static destructors.
Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

}  // namespace

void MainThreadQueue::Defer(double delaySeconds, std::function<void()> action) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.due.emplace(std::pair(engine::Time::time + delaySeconds, q.sequence++),
                Queue::Due{engine::Time::frameCount, std::move(action)});
}

void MainThreadQueue::Post(std::function<void()> action) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.posted.push_back(std::move(action));
  q.changed.notify_all();
}

void MainThreadQueue::AddTicker(std::function<void()> ticker) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.tickers.push_back(std::move(ticker));
}

MainThreadQueue::Pending MainThreadQueue::StartWork() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  ++q.working;
  return {engine::Time::time, engine::Time::frameCount, engine::PendingWork::Start()};
}

void MainThreadQueue::EndWork(const Pending& work, std::function<void()> answer) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (answer) q.due.emplace(std::pair(work.time, q.sequence++), Queue::Due{work.frame, std::move(answer)});
  --q.working;
  q.changed.notify_all();
  work.work.Release();
}

bool MainThreadQueue::AwaitWork(std::chrono::milliseconds timeout) {
  Queue& q = TheQueue();
  std::unique_lock lock(q.mutex);
  return q.changed.wait_for(lock, timeout, [&q] { return q.working == 0; });
}

namespace {

// Takes the actions due now (with the tickers) and runs them; returns how many were not
// tickers. `sameFrameToo`: also those deferred in this frame.
size_t RunDue(bool sameFrameToo) {
  Queue& q = TheQueue();
  std::vector<std::function<void()>> run;
  size_t taken = 0;
  {
    std::lock_guard lock(q.mutex);
    run.swap(q.posted);
    for (auto it = q.due.begin(); it != q.due.end() && it->first.first <= engine::Time::time;) {
      if (!sameFrameToo && it->second.frame == engine::Time::frameCount) {
        ++it;
        continue;
      }
      run.push_back(std::move(it->second.action));
      it = q.due.erase(it);
    }
    taken = run.size();
    for (auto& t : q.tickers) run.push_back(t);
  }
  // Outside the lock: actions defer more work. A failing action must not take the others down.
  for (auto& action : run) {
    try {
      action();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("platform service: ") + e.what());
    }
  }
  return taken;
}

}  // namespace

void MainThreadQueue::Pump() {
  RunDue(false);
}

bool MainThreadQueue::Finish(std::chrono::milliseconds budget) {
  Queue& q = TheQueue();
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    if (RunDue(true) > 0) continue;
    std::unique_lock lock(q.mutex);
    auto dueNow = [&q] {
      return !q.posted.empty() || (!q.due.empty() && q.due.begin()->first.first <= engine::Time::time);
    };
    if (dueNow()) continue;
    if (q.working == 0) return true;
    if (!q.changed.wait_until(lock, deadline, [&] { return dueNow() || q.working == 0; })) return false;
  }
}

void MainThreadQueue::Clear() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.due.clear();
  q.posted.clear();
  q.tickers.clear();
}

}  // namespace sdk
