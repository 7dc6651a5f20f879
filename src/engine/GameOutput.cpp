/*
 * Writes script lines to stdout and passes them, like the log's messages, to watchers. Each
 * watcher is registered twice, in the map here and as an output of Log, and one id stands for both
 * so that RemoveWatcher can undo the pair.
 */
#include "engine/GameOutput.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Log.h"
#include "engine/PendingWork.h"

namespace engine {
namespace {

struct Watchers {
  std::mutex mutex;
  std::map<int, std::pair<GameOutput::Watcher, int>> byId;  // the watcher and its log output
  int nextId = 1;
};

Watchers& watchers() {
  static Watchers* w = new Watchers;
  return *w;
}

}  // namespace

void GameOutput::Print(std::string_view line) {
  // Text and line break go out in a single write.
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  // Calling from a copy, with the lock released, lets a watcher add or remove watchers.
  std::map<int, std::pair<Watcher, int>> copy;
  {
    std::lock_guard lock(watchers().mutex);
    copy = watchers().byId;
  }
  const int64_t frame = PendingWork::Frame();
  for (const auto& [id, entry] : copy) entry.first(line, frame);
}

int GameOutput::AddWatcher(Watcher watcher) {
  // The lambda takes its own copy, so the original can be moved into the map below.
  const int logId = Log::AddOutput(
      [watcher](LogLevel, std::string_view message) { watcher(message, PendingWork::Frame()); });
  std::lock_guard lock(watchers().mutex);
  const int id = watchers().nextId++;
  watchers().byId.emplace(id, std::make_pair(std::move(watcher), logId));
  return id;
}

void GameOutput::RemoveWatcher(int id) {
  int logId = 0;
  {
    std::lock_guard lock(watchers().mutex);
    auto it = watchers().byId.find(id);
    if (it == watchers().byId.end()) return;
    logId = it->second.second;
    watchers().byId.erase(it);
  }
  Log::RemoveOutput(logId);
}

}  // namespace engine
