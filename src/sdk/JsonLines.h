#pragma once
// Appends records as JSON lines to a file, one whole line per write under a lock, so that
// lines from several threads never interleave and a crash loses at most the last line.

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace sdk {

class JsonLines {
 public:
  explicit JsonLines(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  // Creates the file and its folder when missing; a failure is logged, never thrown.
  void Append(const nlohmann::ordered_json& record);

 private:
  std::string path_;
  std::mutex mutex_;
};

// Seconds since 1970-01-01 00:00:00 UTC, with milliseconds.
double UnixTimeNow();

}  // namespace sdk
