#pragma once
// The lines a game writes: its scripts' printed lines and the engine log's lines. Watchers (the
// input timeline's waits and expectations) see each line as it is written, on the writing
// thread, with the frame being played.

#include <cstdint>
#include <functional>
#include <string_view>

namespace engine {

class GameOutput {
 public:
  using Watcher = std::function<void(std::string_view line, int64_t frame)>;

  // A script's printed line (without its line break): written to stdout, then watched.
  static void Print(std::string_view line);

  // Also sees the log's lines, without their "[level] " prefix. Returns an id for RemoveWatcher.
  static int AddWatcher(Watcher watcher);
  static void RemoveWatcher(int id);
};

}  // namespace engine
