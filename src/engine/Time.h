#pragma once
// Frame clocks, set by the player at the start of each frame. `time` and `deltaTime` are game
// time (scaled by timeScale); realtimeSinceStartup is unscaled. In fixed-delta runs the real
// time advances by the unscaled fixed delta, so headless runs are deterministic.

#include <cstdint>

namespace engine {

struct Time {
  static inline double time = 0;
  static inline float deltaTime = 0;
  static inline float unscaledDeltaTime = 0;
  static inline double realtimeSinceStartup = 0;
  static inline float timeScale = 1;
  static inline int64_t frameCount = 0;
};

}  // namespace engine
