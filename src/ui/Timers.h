#pragma once
// UI timers on the main thread, in game time: a callback after an interval, a given number
// of times or until removed; an interval of 0 calls it once a frame. The stage advances them
// once a frame; a timer added by a callback first runs in the next frame.

#include <functional>

namespace ui {

class Timers {
 public:
  // `repeat` 0 repeats until removed. Returns an id for Remove. Throws
  // std::invalid_argument for a negative interval or repeat count.
  static int Add(float interval, int repeat, std::function<void()> callback);
  static int CallLater(float delay, std::function<void()> callback) {
    return Add(delay, 1, std::move(callback));
  }
  static int FrameLoop(std::function<void()> callback) { return Add(0, 0, std::move(callback)); }
  static void Remove(int id);
  static bool Exists(int id);
  static void Advance(float deltaTime);
  static void Clear();
};

}  // namespace ui
