#pragma once
// An SQLite database used only from its own thread, so that no call blocks the main thread.
// Jobs run one after another in the order given. A database another process has locked is
// retried every kRetryMilliseconds until it is free. A file that is not a database, or is
// damaged, is moved aside to "<path>.unreadable-<seconds since 1970>" (kept, with its journal,
// and named in the log) and a fresh database is started, so the game goes on.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/PendingWork.h"
#include "sdk/Sqlite.h"

namespace sdk {

class SaveDatabase {
 public:
  static constexpr int kRetryMilliseconds = 250;

  // `schema` is run whenever the database is opened. Nothing is opened before the first job.
  SaveDatabase(std::string path, std::string schema);
  // Finishes the job under way; the jobs not yet started fail with "stopped".
  ~SaveDatabase();
  SaveDatabase(const SaveDatabase&) = delete;
  SaveDatabase& operator=(const SaveDatabase&) = delete;

  using Job = std::function<void(SqliteDb&)>;
  // `failed` gets the reason when the job cannot be done (it threw something other than a lock
  // or a damaged file, or the database was stopped). Both run on the database's thread.
  // `pending`: the game's frames wait for the job (see engine::PendingWork) until it is done or
  // finds the database locked; the retries of a locked database leave the frames alone.
  void Run(Job job, std::function<void(const std::string&)> failed, engine::PendingWork::Token pending = {});

 private:
  struct Task {
    Job job;
    std::function<void(const std::string&)> failed;
    engine::PendingWork::Token pending;
  };
  void Work(std::stop_token stop);
  void Do(Task& task, std::stop_token stop);
  void MoveAside(const std::string& reason);
  // While the database is locked, no job holds the game's frames.
  void SetLocked(bool locked, Task& task);
  // Waits kRetryMilliseconds; false when stopped meanwhile.
  bool Pause(std::stop_token stop);

  const std::string path_;
  const std::string schema_;
  std::unique_ptr<SqliteDb> db_;  // the worker's only
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Task> tasks_;
  bool locked_ = false;  // guarded by mutex_
  std::jthread worker_;
};

}  // namespace sdk
