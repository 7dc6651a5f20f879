#include "engine/Dispatcher.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/PendingWork.h"

namespace engine {
namespace {

struct Queue {
  std::mutex mutex;
  Dispatcher* instance = nullptr;
  struct Posted {
    std::function<void()> action;
    int64_t frame;  // the frame being played when it was posted
  };
  std::vector<Posted> actions;
  std::thread::id mainThread = std::this_thread::get_id();
};

// Never destroyed: threads that outlive main (network, downloads) may still post while exit
// runs the static destructors.
Queue& queue() {
  static Queue* q = new Queue;
  return *q;
}

}  // namespace

void Dispatcher::SetMainThread() {
  std::lock_guard lock(queue().mutex);
  queue().mainThread = std::this_thread::get_id();
}

bool Dispatcher::IsMainThread() {
  std::lock_guard lock(queue().mutex);
  return queue().mainThread == std::this_thread::get_id();
}

void Dispatcher::Post(std::function<void()> action) {
  Queue& q = queue();
  bool runNow = false;
  {
    std::lock_guard lock(q.mutex);
    if (!q.instance) {
      Log::Error("no dispatcher in the scene: a posted action was dropped");
      return;
    }
    if (q.mainThread == std::this_thread::get_id())
      runNow = true;
    else
      q.actions.push_back({std::move(action), PendingWork::Frame()});
  }
  if (runNow) action();
}

void Dispatcher::OnWake() {
  std::lock_guard lock(queue().mutex);
  queue().instance = this;
}

void Dispatcher::OnDestroyed() {
  std::lock_guard lock(queue().mutex);
  // A newer dispatcher may have taken over, and destroying the older one must not unset it.
  if (queue().instance == this) queue().instance = nullptr;
}

void Dispatcher::OnFrame() {
  std::vector<Queue::Posted> actions;
  {
    std::lock_guard lock(queue().mutex);
    actions.swap(queue().actions);
    // Unpaced, an action posted while this frame runs waits for the next one, as it would
    // have had the other thread been a little slower.
    if (PendingWork::Unpaced()) {
      const int64_t frame = PendingWork::Frame();
      auto late = std::stable_partition(actions.begin(), actions.end(),
                                        [frame](const Queue::Posted& p) { return p.frame < frame; });
      std::move(late, actions.end(), std::back_inserter(queue().actions));
      actions.erase(late, actions.end());
    }
  }
  for (auto& posted : actions) posted.action();
}

}  // namespace engine
