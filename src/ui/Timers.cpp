/*
 * Holds the running timers in one static list and calls the due ones from Advance. Add appends
 * with a growing id; Remove only marks an entry, because a callback may call it while Advance
 * walks the list, and Advance erases marked entries after its loop.
 */
#include "ui/Timers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ui {
namespace {

struct Timer {
  int id;
  float interval;
  int remaining;  // 0: until removed
  float elapsed = 0;
  std::function<void()> callback;
  bool removed = false;
};

std::vector<Timer>& timers() {
  static std::vector<Timer> list;
  return list;
}
int nextId = 0;

}  // namespace

int Timers::Add(float interval, int repeat, std::function<void()> callback) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(interval >= 0)) throw std::invalid_argument("a timer's interval must not be negative");
  if (repeat < 0) throw std::invalid_argument("a timer's repeat count must not be negative");
  if (!callback) throw std::invalid_argument("a timer needs a callback");
  timers().push_back({++nextId, interval, repeat, 0, std::move(callback)});
  return nextId;
}

void Timers::Remove(int id) {
  for (Timer& t : timers())
    if (t.id == id) t.removed = true;
}

bool Timers::Exists(int id) {
  return std::any_of(timers().begin(), timers().end(),
                     [id](const Timer& t) { return t.id == id && !t.removed; });
}

void Timers::Advance(float deltaTime) {
  // By id: callbacks may add timers (which wait for the next frame) and remove any.
  const int lastId = nextId;
  for (size_t i = 0; i < timers().size(); ++i) {
    if (timers()[i].id > lastId || timers()[i].removed) continue;
    Timer& t = timers()[i];
    t.elapsed += deltaTime;
    if (t.elapsed < t.interval) continue;
    // Keeps the overshoot: interval 0.5 with elapsed 0.6 leaves 0.1. A timer is called at most
    // once per Advance, however long the frame.
    t.elapsed = t.interval > 0 ? t.elapsed - t.interval : 0;
    // Marked before the call, so Exists is already false inside the last callback.
    if (t.remaining > 0 && --t.remaining == 0) t.removed = true;
    auto callback = t.callback;  // the vector may grow inside the call
    callback();
  }
  std::erase_if(timers(), [](const Timer& t) { return t.removed; });
}

void Timers::Clear() {
  timers().clear();
}

}  // namespace ui
