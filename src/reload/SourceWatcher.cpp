/*
 * Turns raw inotify events into one sorted list of paths per burst. The constructor opens the
 * descriptors and sets the first watches before it starts the thread, so the folder map passes to
 * that thread without a lock. There Loop sleeps in poll, ReadEvents drains the queue and calls
 * WatchTree for new folders, and a poll that times out hands the list to the callback.
 */
#include "reload/SourceWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace reload {
namespace {

// ReadEvents uses IN_CREATE for folders only. Deletes and moves away are included, so a reported
// path may no longer exist.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

bool Ignored(const std::string& name) {
  return name.empty() || name.front() == '.' || name.back() == '~';
}

}  // namespace

SourceWatcher::SourceWatcher(const std::vector<std::filesystem::path>& roots,
                             std::chrono::milliseconds settle, Changes onChanges)
    : settle_(settle), onChanges_(std::move(onChanges)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ < 0 || stop_ < 0) {
    const std::string reason = std::strerror(errno);
    // Closed by hand, because the destructor does not run when the constructor throws.
    if (inotify_ >= 0) close(inotify_);
    if (stop_ >= 0) close(stop_);
    throw std::runtime_error("cannot watch the game's sources: " + reason);
  }
  for (const auto& root : roots)
    if (std::error_code error; std::filesystem::is_directory(root, error)) WatchTree(root);
  thread_ = std::thread([this] { Loop(); });
}

SourceWatcher::~SourceWatcher() {
  const uint64_t one = 1;
  // Wakes the thread's poll. An eventfd write fails only when its counter would overflow, and
  // then the thread has been told already.
  [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
  // Joined before the descriptors close, since the thread still polls them. This also waits for a
  // running onChanges_ to return, so that callback must not wait for the destroying thread.
  thread_.join();
  close(inotify_);
  close(stop_);
}

void SourceWatcher::WatchTree(const std::filesystem::path& folder) {
  // The watch goes in before the listing, so a subfolder made in between is not missed. Adding a
  // folder twice returns the same descriptor and just overwrites its path, which also corrects a
  // renamed folder.
  const int watch = inotify_add_watch(inotify_, folder.c_str(), kFileEvents | IN_ONLYDIR);
  if (watch < 0) return;  // gone again, or the watch limit is reached: its files go unseen
  folders_[watch] = folder;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    if (it->is_directory(error) && !Ignored(it->path().filename().string())) WatchTree(it->path());
}

void SourceWatcher::ReadEvents(std::vector<std::filesystem::path>& changed) {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = read(inotify_, buffer, sizeof buffer);
    if (length <= 0) return;  // EAGAIN: all read
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The length includes the name's padding: with len 16 the next event starts 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_IGNORED) {
        folders_.erase(event->wd);
        continue;
      }
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end() || event->len == 0) continue;
      const std::string name = event->name;
      if (Ignored(name)) continue;
      const std::filesystem::path path = folder->second / name;
      if (event->mask & IN_ISDIR) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          WatchTree(path);
          // Files may have landed in it before its watch was in place.
          std::error_code error;
          for (auto it = std::filesystem::recursive_directory_iterator(path, error);
               !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error)) changed.push_back(it->path());
        }
        continue;
      }
      // A file being written shows its create before its last write: the close tells.
      if (event->mask & IN_CREATE) continue;
      changed.push_back(path);
    }
  }
}

void SourceWatcher::Loop() {
  std::vector<std::filesystem::path> changed;
  std::chrono::steady_clock::time_point firstSeen;
  pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
  for (;;) {
    // Block until something happens; once a burst has begun, wait only until it settles.
    const int timeout = changed.empty() ? -1 : static_cast<int>(settle_.count());
    // Each wake restarts the wait: with 20 ms, events at 0, 15 and 30 ms make one burst, handed
    // over at about 50 ms.
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (fds[0].revents & POLLIN) return;
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      if (changed.empty()) firstSeen = std::chrono::steady_clock::now();
      ReadEvents(changed);
      continue;
    }
    if (ready == 0 && !changed.empty()) {
      std::sort(changed.begin(), changed.end());
      // Removes only neighbours, hence the sort.
      changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
      onChanges_({std::move(changed), firstSeen});
      // A moved-from vector has no guaranteed content; it must be empty for the next poll to
      // block.
      changed.clear();
    }
  }
}

}  // namespace reload
