#pragma once
// A development statistics server on 127.0.0.1: accepts POST /stat.Events/PlayerEvent and
// /google/platform.Auth/Token with a JSON object body, stores every request in SQLite
//   requests(id INTEGER PRIMARY KEY, time REAL, path TEXT, body TEXT, status INTEGER)
// and reports it as one line ("POST <path> <body> -> <status>"). The member "secret" of a
// body is stored and reported as "<redacted>". A body that is not a JSON object is answered
// 400, another path 404; a chosen status can stand in for the first N answers, to test retries.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/Sqlite.h"

namespace httplib {
class Server;
}

class DevStatsServer {
 public:
  struct Settings {
    uint16_t port = 8001;  // 0 lets the system pick one
    std::string databasePath;
    int answerStatus = 200;  // the status of the accepted requests' answers...
    int answerCount = -1;    // ...for this many of them, then 200 (-1: for all)
  };
  struct Record {
    int64_t id;
    double time;
    std::string path;
    std::string body;
    int status;
  };
  using LineHandler = std::function<void(const std::string&)>;

  // Throws std::runtime_error when the port cannot be bound or the database not opened.
  DevStatsServer(Settings settings, LineHandler lines);
  ~DevStatsServer();
  DevStatsServer(const DevStatsServer&) = delete;
  DevStatsServer& operator=(const DevStatsServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT", the value of the statsServer setting.
  std::string Address() const;
  void Stop();

  std::vector<Record> Records();
  static std::vector<Record> ReadRecords(const std::string& databasePath);
  static std::string Describe(const Record& record);

 private:
  int Accept(const std::string& path, const std::string& body);

  Settings settings_;
  LineHandler lines_;
  std::mutex mutex_;  // guards db_ and answered_
  std::unique_ptr<sdk::SqliteDb> db_;
  int answered_ = 0;
  uint16_t port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::jthread thread_;
};
