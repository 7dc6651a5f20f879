#pragma once
// Quality settings that the renderer and the window honour.

namespace engine {

struct QualitySettings {
  // Display refreshes to wait for before a frame shows: 0 shows it at once, 1 at every
  // refresh, 2 at every second one. The window applies a change at its next present;
  // headless runs have no display to wait for.
  static inline int vSyncCount = 1;
  static constexpr int kMaxVSyncCount = 4;
};

}  // namespace engine
