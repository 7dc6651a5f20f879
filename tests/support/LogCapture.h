#pragma once
// Collects the engine log's lines while it lives and keeps them off stderr. Lines may come
// from any thread; WaitFor blocks until one arrives rather than polling.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace testsupport {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  using Entry = std::pair<engine::LogLevel, std::string>;

  // Every line so far, in order, with or without its level.
  std::vector<Entry> Entries() const;
  std::vector<std::string> Lines() const;
  std::vector<std::string> Lines(engine::LogLevel level) const;
  // Lines of any level that contain `text`, or how many there are.
  std::vector<std::string> LinesWith(std::string_view text) const;
  size_t Count(std::string_view text) const;
  // True once a line that contains `text` has come, false when the timeout passes first.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Clear();

 private:
  size_t CountLocked(std::string_view text) const;

  int id_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Entry> lines_;
};

}  // namespace testsupport
