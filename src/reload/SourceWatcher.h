#pragma once
// Watches folder trees for changed files on a thread of its own (Linux inotify). Changes come
// in bursts (an editor's save is a write, a rename and a few attribute changes), so the
// watcher waits until the trees have been quiet for `settle` and then hands over every path
// that changed in the burst, once each, sorted. Folders made inside a tree are watched from
// then on. Names starting with "." and ending with "~" (editors' scratch files) are ignored.
//
// `onChanges` runs on the watcher's thread: it should only hand the paths on (the owner posts
// them to the main thread).

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace reload {

class SourceWatcher {
 public:
  struct Burst {
    std::vector<std::filesystem::path> paths;
    std::chrono::steady_clock::time_point firstSeen;  // when its first change was read
  };
  using Changes = std::function<void(Burst)>;

  // Watches every folder of `roots` that exists (missing ones are skipped). Throws
  // std::runtime_error when inotify cannot be set up.
  SourceWatcher(const std::vector<std::filesystem::path>& roots, std::chrono::milliseconds settle,
                Changes onChanges);
  // Stops and joins the thread; a burst still settling is dropped.
  ~SourceWatcher();
  SourceWatcher(const SourceWatcher&) = delete;
  SourceWatcher& operator=(const SourceWatcher&) = delete;

 private:
  void WatchTree(const std::filesystem::path& folder);
  void Loop();
  // Adds the paths of the pending events.
  void ReadEvents(std::vector<std::filesystem::path>& changed);

  int inotify_ = -1;
  int stop_ = -1;  // an eventfd the destructor signals
  std::chrono::milliseconds settle_;
  Changes onChanges_;
  std::map<int, std::filesystem::path>
      folders_;  // watch descriptor -> folder; watcher thread only after start
  std::thread thread_;
};

}  // namespace reload
