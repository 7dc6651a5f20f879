#pragma once
// Live reload of a running game: watches the game folder's sources and applies each change
// between frames.
//
//   scripts/**/*.lua   checked by the Lua compiler, repacked into packaged/ (only changed
//                      bundles are written), then every changed module that was loaded runs
//                      again (LuaManager::ReloadModules)
//   res/**             repacked into packaged/; an error names the source; a loaded sprite
//                      atlas is loaded again through the asset manager (UI images show it),
//                      a material in use takes the new values
//   resources/GUI/*.json  UI packages, read again; the windows made from them are rebuilt
//   resources/**/*.anim   animation clips, read again into every animator that holds them
//   scenes/**          not applied: the log says so once
// After a batch the scripts' MainReload(names) runs with the modules and resource paths that
// changed. A source that does not compile or pack leaves the running game as it was; the
// error names the file and, when known, the line.
//
// The watcher thread only posts the changed paths; Apply runs everything on the main thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "reload/SourceWatcher.h"

namespace reload {

class LiveReload {
 public:
  static constexpr std::chrono::milliseconds kSettle{20};

  // Starts watching; throws std::runtime_error when the sources cannot be watched.
  explicit LiveReload(const std::filesystem::path& gameDir);

  // Main thread, between frames: applies what changed since the last call.
  void Apply();

 private:
  struct Batch;
  void ApplyScripts(const std::vector<std::filesystem::path>& files, Batch& batch);
  void ApplyResourceSet(const std::vector<std::filesystem::path>& files, Batch& batch);
  void ApplyUiPackages(const std::vector<std::filesystem::path>& files, Batch& batch);
  void ApplyAnimationClips(const std::vector<std::filesystem::path>& files, Batch& batch);
  std::string Relative(const std::filesystem::path& path) const;

  std::filesystem::path gameDir_;
  std::mutex mutex_;
  std::vector<SourceWatcher::Burst> pending_;  // guarded by mutex_
  bool sceneNoted_ = false;
  std::unique_ptr<SourceWatcher> watcher_;  // last: its thread stops before the rest goes
};

}  // namespace reload
