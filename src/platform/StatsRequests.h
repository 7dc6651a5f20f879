#pragma once
// What the development statistics server does with one request, without the sockets: checks
// the body, stores the request in SQLite
//   requests(id INTEGER PRIMARY KEY, time REAL, path TEXT, body TEXT, status INTEGER)
// and reports it as one line ("POST <path> <body> -> <status>"). The member "secret" of a
// body is stored and reported as "<redacted>". A body larger than kMaxBodyBytes is answered
// 413, one that is not a JSON object or nests deeper than kMaxJsonDepth 400; a chosen status
// can stand in for the first N accepted answers, to test retries.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/Sqlite.h"

class StatsRequests {
 public:
  // The game's bodies are a few hundred bytes; anything near this is not from the game.
  static constexpr size_t kMaxBodyBytes = 64 * 1024;
  // The game's bodies are flat objects; storing and printing a body walks it recursively.
  static constexpr int kMaxJsonDepth = 32;

  struct Record {
    int64_t id;
    double time;
    std::string path;
    std::string body;
    int status;
  };
  using LineHandler = std::function<void(const std::string&)>;

  // Throws std::runtime_error when the database cannot be opened.
  StatsRequests(const std::string& databasePath, int answerStatus, int answerCount, LineHandler lines);

  // Stores and reports the request; returns the status to answer with. Any thread.
  int Accept(const std::string& path, const std::string& body);
  std::vector<Record> Records();

  static std::vector<Record> ReadRecords(const std::string& databasePath);
  static std::string Describe(const Record& record);

 private:
  int answerStatus_;
  int answerCount_;
  LineHandler lines_;
  std::mutex mutex_;  // guards db_ and answered_
  std::unique_ptr<sdk::SqliteDb> db_;
  int answered_ = 0;
};
