#include "sdk/SaveDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "engine/Log.h"

namespace sdk {
namespace {

namespace fs = std::filesystem;

bool Locked(int code) {
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool Unreadable(int code) {
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

}  // namespace

SaveDatabase::SaveDatabase(std::string path, std::string schema)
    : path_(std::move(path)),
      schema_(std::move(schema)),
      worker_([this](std::stop_token stop) { Work(stop); }) {}

SaveDatabase::~SaveDatabase() {
  worker_.request_stop();
  worker_.join();
  for (auto& task : tasks_) task.failed("stopped");
}

void SaveDatabase::Run(Job job, std::function<void(const std::string&)> failed,
                       engine::PendingWork::Token pending) {
  std::lock_guard lock(mutex_);
  if (locked_) pending.Release();
  tasks_.push_back({std::move(job), std::move(failed), std::move(pending)});
  wake_.notify_all();
}

void SaveDatabase::Work(std::stop_token stop) {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
      if (stop.stop_requested()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    Do(task, stop);
  }
}

void SaveDatabase::SetLocked(bool locked, Task& task) {
  task.pending.Release();
  std::lock_guard lock(mutex_);
  locked_ = locked;
  if (locked)
    for (auto& queued : tasks_) queued.pending.Release();
}

void SaveDatabase::Do(Task& task, std::stop_token stop) {
  bool reportedLock = false, movedAside = false;
  for (;;) {
    try {
      if (!db_) {
        db_ = std::make_unique<SqliteDb>(path_, kRetryMilliseconds);
        db_->Exec(schema_.c_str());
      }
      task.job(*db_);
      if (reportedLock) {
        SetLocked(false, task);
        engine::Log::Info("cloud saves: " + path_ + " is free again");
      }
      return;
    } catch (const SqliteError& e) {
      if (Locked(e.Code())) {
        if (!reportedLock)
          engine::Log::Warning("cloud saves: " + path_ + " is locked by another program; retrying every " +
                               std::to_string(kRetryMilliseconds) + " ms");
        reportedLock = true;
        SetLocked(true, task);
        if (Pause(stop)) continue;
        return task.failed("stopped while " + path_ + " was locked");
      }
      if (Unreadable(e.Code()) && !movedAside) {
        movedAside = true;
        MoveAside(e.what());
        continue;
      }
      return task.failed(path_ + ": " + e.what());
    } catch (const std::exception& e) {
      return task.failed(path_ + ": " + e.what());
    }
  }
}

void SaveDatabase::MoveAside(const std::string& reason) {
  db_.reset();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string aside = path_ + ".unreadable-" + std::to_string(seconds);
  for (int n = 2; fs::exists(aside); ++n)
    aside = path_ + ".unreadable-" + std::to_string(seconds) + "-" + std::to_string(n);
  std::error_code error;
  fs::rename(path_, aside, error);
  if (error) {
    engine::Log::Error("cloud saves: " + path_ + " cannot be read (" + reason +
                       ") nor moved aside: " + error.message());
    return;
  }
  // A journal left beside it belongs to the damaged file, not to the fresh one.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (fs::exists(path_ + suffix, error)) fs::rename(path_ + suffix, aside + suffix, error);
  engine::Log::Error("cloud saves: " + path_ + " cannot be read (" + reason + "); kept as " + aside +
                     ", starting a fresh one");
}

bool SaveDatabase::Pause(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, stop, std::chrono::milliseconds(kRetryMilliseconds), [] { return false; });
  return !stop.stop_requested();
}

}  // namespace sdk
