// The source watcher on real folders with inotify: a burst of changes arrives once it has
// settled, each path once; scratch files are ignored; folders made later are watched.

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "reload/SourceWatcher.h"

namespace fs = std::filesystem;

namespace {

// Changes real files under a temporary root and compares the paths that the watcher reports. The
// watcher's callback puts each burst in a queue under the mutex and signals; NextBurst waits on
// the test's side and takes the oldest one. Tests call Start before they touch files, since the
// folders made in SetUp are not meant to show up as changes.
class SourceWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root = fs::current_path() / ("watch-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "scripts" / "ui");
    fs::create_directories(root / "res");
  }
  void TearDown() override {
    // The watcher goes before the folder, so that deleting the tree is not reported to the
    // callback, which uses this fixture's members.
    watcher.reset();
    fs::remove_all(root);
  }

  void Start() {
    // One of the three folders, "missing", is never made: the watcher has to accept that and still
    // watch the others. Changes count as settled after 200 ms.
    watcher = std::make_unique<reload::SourceWatcher>(
        std::vector<fs::path>{root / "scripts", root / "res", root / "missing"},
        std::chrono::milliseconds(200), [this](reload::SourceWatcher::Burst burst) {
          std::lock_guard lock(mutex);
          bursts.push_back(std::move(burst.paths));
          arrived.notify_all();
        });
  }
  // The next burst, or an empty list after 5 s.
  std::vector<fs::path> NextBurst() {
    std::unique_lock lock(mutex);
    // The predicate is checked before waiting, so a burst that came before this call is not
    // missed, and a spurious wake-up does not end the wait.
    arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !bursts.empty(); });
    if (bursts.empty()) return {};
    auto burst = std::move(bursts.front());
    // Only the front burst is taken; later ones stay queued for the next call.
    bursts.erase(bursts.begin());
    return burst;
  }
  void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

  fs::path root;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<fs::path>> bursts;
  std::unique_ptr<reload::SourceWatcher> watcher;
};

TEST_F(SourceWatcherTest, ABurstArrivesOnceSettledWithEachPathOnceAndNoScratchFiles) {
  Start();
  // How editors save: straight writes, a write beside then a rename over, swap and backup files.
  Write(root / "scripts" / "main.lua", "a");
  Write(root / "scripts" / "main.lua", "b");
  Write(root / "scripts" / "ui" / ".panel.lua.swp", "x");
  Write(root / "scripts" / "ui" / "panel.lua~", "x");
  Write(root / "res" / "atlas.tmp", "c");
  // Both names of the rename are expected below: a .tmp file is not treated as scratch, unlike the
  // .swp and ~ files.
  fs::rename(root / "res" / "atlas.tmp", root / "res" / "atlas.json");
  // The list is in path order, not in order of time: main.lua was written first but comes last,
  // and its two writes give one entry.
  EXPECT_EQ(NextBurst(), (std::vector<fs::path>{root / "res" / "atlas.json", root / "res" / "atlas.tmp",
                                                root / "scripts" / "main.lua"}));
  fs::remove(root / "scripts" / "main.lua");
  // A deletion is reported like a write, and nothing from the first burst comes again.
  EXPECT_EQ(NextBurst(), (std::vector<fs::path>{root / "scripts" / "main.lua"}));
}

TEST_F(SourceWatcherTest, FoldersMadeWhileWatchingAreWatched) {
  Start();
  // inotify does not watch subfolders by itself, and the file is written right after its folders
  // are made, perhaps before a watch on them exists. It must be reported all the same.
  fs::create_directories(root / "scripts" / "game" / "deep");
  Write(root / "scripts" / "game" / "deep" / "trains.lua", "a");
  auto first = NextBurst();
  // Searched rather than compared whole, so the burst may also hold other paths, such as the new
  // folders.
  EXPECT_NE(std::find(first.begin(), first.end(), root / "scripts" / "game" / "deep" / "trains.lua"),
            first.end());
  Write(root / "scripts" / "game" / "deep" / "trains.lua", "b");
  // By now the deep folder has to have a watch of its own, so this write gives exactly one path.
  EXPECT_EQ(NextBurst(), (std::vector<fs::path>{root / "scripts" / "game" / "deep" / "trains.lua"}));
}

}  // namespace
