/*
 * Turns queued download items into HTTP transfers and reports their outcome. AddEvent stores the
 * item and the receiver under one mutex, the worker's Loop pops the item and StartDownload hands
 * it to the HTTP client, whose callbacks check the digests and go through SyncEvent to the
 * receiver. The worker doesn't wait for a transfer, so several can run at once.
 */
#include "content/ThreadManager.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "common/Log.h"
#include "content/HttpClient.h"
#include "engine/PendingWork.h"
#include "engine/Trace.h"

namespace Velmora {
namespace {

// Hex digits name the same digest in either case. The listing's own text still decides, by
// exact comparison, whether a file needs fetching at all.
bool SameDigest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

ThreadManager::ThreadManager() {
  // Started in the body because the thread is declared before the mutex, condition and queue that
  // Loop uses; by now all are constructed.
  thread = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

void ThreadManager::AddEvent(ThreadEvent ev, Receiver receiver) {
  {
    std::lock_guard lock(m_lockObject);
    // Transfers already running report to the new receiver too, since SyncEvent looks it up at
    // each notification.
    func = std::move(receiver);
    events.push_back({std::move(ev), engine::PendingWork::Start()});
  }
  wake.notify_one();
  if (!thread.joinable()) thread = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

void ThreadManager::Dispose() {
  thread.request_stop();
  if (thread.joinable()) thread.join();
  std::lock_guard lock(m_lockObject);
  // Only the pending-work tokens are given up. The items stay queued, and a worker started by a
  // later AddEvent takes them.
  for (auto& item : events) item.pending.Release();
}

void ThreadManager::Loop(std::stop_token stop) {
  engine::Trace::NameThread("file worker");
  std::unique_lock lock(m_lockObject);
  while (!stop.stop_requested()) {
    if (!events.empty()) {
      // The item's token ends once its transfer holds its own.
      Queued item = std::move(events.front());
      events.pop_front();
      engine::TraceSpan span("file worker job");
      // Runs with m_lockObject held, so the client must not call back from inside Download:
      // SyncEvent would wait for the same mutex.
      Dispatch(item.event);
    }
    wake.wait_for(lock, stop, std::chrono::milliseconds(1), [this] { return !events.empty(); });
  }
}

void ThreadManager::Dispatch(const ThreadEvent& ev) {
  if (ev.Key == NotiConst::UPDATE_DOWNLOAD) StartDownload(ev.evParams);
}

void ThreadManager::StartDownload(const std::vector<std::string>& params) {
  if (params.size() < 2) {
    GM::Log::e("UpdateDownload needs a remote address and a local path");
    return;
  }
  const std::string& url = params[0];
  std::string path = params[1];
  std::string md5 = params.size() > 2 ? params[2] : std::string();
  std::string sha256 = params.size() > 3 ? params[3] : std::string();
  auto started = std::chrono::steady_clock::now();
  HttpClient::Get().Download(
      url, path,
      [this, started](uint64_t received, uint64_t) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        SyncEvent(NotiData(NotiConst::UPDATE_PROGRESS, SpeedText(static_cast<double>(received), elapsed)));
      },
      [this, url, path, md5, sha256](HttpClient::Result result) {
        // An empty expected digest skips its check. MD5 is compared in either case, SHA-256
        // exactly, so the signed text must match the client's spelling.
        if (result.Ok() && !md5.empty() && !SameDigest(result.md5, md5))
          result.error = "MD5 " + result.md5 + " differs from the listed " + md5;
        else if (result.Ok() && !sha256.empty() && result.sha256 != sha256)
          result.error = "SHA-256 " + result.sha256 + " differs from the signed " + sha256;
        // Removed before the notification, so a receiver told of a failure doesn't find rejected
        // bytes at the path.
        if (!result.error.empty()) std::remove(path.c_str());
        if (result.Ok()) {
          SyncEvent(NotiData(NotiConst::UPDATE_DOWNLOAD, path));
        } else {
          GM::Log::e("download of " + url + " failed: " + result.error);
          SyncEvent(NotiData(NotiConst::UPDATE_FAILED, path));
        }
      },
      !sha256.empty());
}

void ThreadManager::SyncEvent(NotiData data) {
  Receiver receiver;
  {
    std::lock_guard lock(m_lockObject);
    // Copied so the call runs unlocked; a receiver may then call AddEvent without deadlock.
    receiver = func;
  }
  if (receiver) receiver(std::move(data));
}

std::string ThreadManager::SpeedText(double bytesReceived, double elapsedSeconds) {
  // The average since the start, not the current rate: 1536 bytes after 0.5 s give "3.00 kb/s".
  // Zero elapsed time gives "0.00 kb/s" instead of a division by zero.
  double speed = elapsedSeconds > 0 ? bytesReceived / 1024.0 / elapsedSeconds : 0.0;
  return fmt::format("{0} kb/s", fmt::format("{:.2f}", speed));
}

}  // namespace Velmora
