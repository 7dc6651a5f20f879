/*
 * Sends each message to stderr, if enabled and its level passes, then to the registered outputs. A
 * published output list is never changed: adding or removing builds a new copy under the mutex and
 * swaps the pointer, and Write holds the mutex only to take a reference to the current list.
 */
#include "engine/Log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct Outputs {
  std::mutex mutex;
  // Copy-on-write so writers call outputs without holding the lock.
  std::shared_ptr<const std::vector<std::pair<int, Log::Output>>> list =
      std::make_shared<std::vector<std::pair<int, Log::Output>>>();
  int nextId = 1;
  std::atomic<bool> stderrEnabled{true};
  std::atomic<LogLevel> stderrLevel{LogLevel::Debug};
};

// Never destroyed: threads that outlive main may still log while exit runs the static
// destructors.
Outputs& outputs() {
  static Outputs* instance = new Outputs;
  return *instance;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
  auto& o = outputs();
  if (o.stderrEnabled && level >= o.stderrLevel) {
    // The line is built whole and written with one fwrite, so that lines from several threads do
    // not mix.
    std::string line = "[" + std::string(LogLevelName(level)) + "] ";
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  std::shared_ptr<const std::vector<std::pair<int, Output>>> list;
  {
    std::lock_guard lock(o.mutex);
    list = o.list;
  }
  // The snapshot keeps its outputs alive, so an output may add or remove outputs without deadlock;
  // one removed meanwhile can still get this message.
  for (const auto& [id, output] : *list) output(level, message);
}

int Log::AddOutput(Output output) {
  auto& o = outputs();
  std::lock_guard lock(o.mutex);
  auto next = std::make_shared<std::vector<std::pair<int, Output>>>(*o.list);
  int id = o.nextId++;
  next->emplace_back(id, std::move(output));
  o.list = std::move(next);
  return id;
}

void Log::RemoveOutput(int id) {
  auto& o = outputs();
  std::lock_guard lock(o.mutex);
  auto next = std::make_shared<std::vector<std::pair<int, Output>>>(*o.list);
  // An unknown id removes nothing, and ids are not reused because nextId only grows.
  std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
  o.list = std::move(next);
}

void Log::SetStderrEnabled(bool enabled) {
  outputs().stderrEnabled = enabled;
}
void Log::SetStderrLevel(LogLevel level) {
  outputs().stderrLevel = level;
}

}  // namespace engine
