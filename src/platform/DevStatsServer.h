#pragma once
// A development statistics server on 127.0.0.1: accepts POST /stat.Events/PlayerEvent and
// /google/platform.Auth/Token and hands each request to StatsRequests (which stores and reports
// it); another path is answered 404. Each connection has its own thread, up to
// kMaxConnections at once, and a client that sends nothing for kReadTimeoutSeconds is dropped,
// so idle or slow clients cannot hold up a normal request.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/StatsRequests.h"

namespace httplib {
class Server;
}

class DevStatsServer {
 public:
  static constexpr int kReadTimeoutSeconds = 2;
  static constexpr int kMaxConnections = 1024;

  struct Settings {
    uint16_t port = 8001;  // 0 lets the system pick one
    std::string databasePath;
    int answerStatus = 200;  // the status of the accepted requests' answers...
    int answerCount = -1;    // ...for this many of them, then 200 (-1: for all)
  };
  using Record = StatsRequests::Record;
  using LineHandler = StatsRequests::LineHandler;

  // Throws std::runtime_error, saying why, when the port cannot be bound or the database not
  // opened.
  DevStatsServer(Settings settings, LineHandler lines);
  ~DevStatsServer();
  DevStatsServer(const DevStatsServer&) = delete;
  DevStatsServer& operator=(const DevStatsServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT", the value of the statsServer setting.
  std::string Address() const;
  void Stop();

  std::vector<Record> Records() { return requests_.Records(); }
  static std::vector<Record> ReadRecords(const std::string& databasePath) {
    return StatsRequests::ReadRecords(databasePath);
  }
  static std::string Describe(const Record& record) { return StatsRequests::Describe(record); }

 private:
  StatsRequests requests_;
  uint16_t port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::jthread thread_;
};
