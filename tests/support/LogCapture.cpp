// Engine log capture for tests.

#include "support/LogCapture.h"

namespace testsupport {

// Registers a callback with the engine log that stores each line under mutex_ and then wakes
// waiters, while stderr output is off. The queries take the same mutex and return copies, so
// callers can use the results while other threads log.
LogCapture::LogCapture() {
  engine::Log::SetStderrEnabled(false);
  id_ = engine::Log::AddOutput([this](engine::LogLevel level, std::string_view message) {
    {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, std::string(message));
    }
    arrived_.notify_all();
  });
}

LogCapture::~LogCapture() {
  // The callback holds this, so it is removed before the members it uses are destroyed.
  engine::Log::RemoveOutput(id_);
  engine::Log::SetStderrEnabled(true);
}

std::vector<LogCapture::Entry> LogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [level, text] : lines_) out.push_back(text);
  return out;
}

std::vector<std::string> LogCapture::Lines(engine::LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [l, text] : lines_)
    if (l == level) out.push_back(text);
  return out;
}

std::vector<std::string> LogCapture::LinesWith(std::string_view text) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [level, line] : lines_)
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

size_t LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return CountLocked(text);
}

bool LogCapture::WaitFor(std::string_view text, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a line already stored returns at once; waiting
  // releases the mutex and lets the callback add lines.
  return arrived_.wait_for(lock, timeout, [&] { return CountLocked(text) > 0; });
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// The caller must hold mutex_. Counts lines, not occurrences: a line containing the text twice
// adds one.
size_t LogCapture::CountLocked(std::string_view text) const {
  size_t n = 0;
  for (const auto& [level, line] : lines_) n += line.find(text) != std::string::npos;
  return n;
}

}  // namespace testsupport
