/*
 * Runs a small local HTTP server that records the statistics requests it gets. The constructor
 * opens the database, adds the routes, binds the port and starts the listening thread, in that
 * order. Requests are handled by Accept on the HTTP library's threads, so mutex_ guards the
 * database and the answer counter that they share with Records. Stop ends the listening and joins
 * the thread.
 */
#include "platform/DevStatsServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS requests (id INTEGER PRIMARY KEY, time REAL NOT NULL, path TEXT NOT NULL, "
    "body TEXT NOT NULL, status INTEGER NOT NULL)";

double Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

std::vector<DevStatsServer::Record> Select(sdk::SqliteDb& db) {
  auto select = db.Prepare("SELECT id, time, path, body, status FROM requests ORDER BY id");
  std::vector<DevStatsServer::Record> records;
  // Result columns count from 0, while the parameters bound in Accept count from 1.
  while (select.Step())
    records.push_back({select.Integer(0), select.Real(1), select.Text(2), select.Text(3),
                       static_cast<int>(select.Integer(4))});
  return records;
}

}  // namespace

DevStatsServer::DevStatsServer(Settings settings, LineHandler lines)
    : settings_(std::move(settings)),
      lines_(std::move(lines)),
      db_(std::make_unique<sdk::SqliteDb>(settings_.databasePath)),
      server_(std::make_unique<httplib::Server>()) {
  db_->Exec(kSchema);
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    response.status = Accept(request.path, request.body);
    response.set_content(
        response.status == 200 ? "{}" : "{\"error\":" + std::to_string(response.status) + "}",
        "application/json");
  };
  server_->Post("/stat.Events/PlayerEvent", handle);
  server_->Post("/google/platform.Auth/Token", handle);
  // Both ways of binding end in one number: the port in use, or -1 on failure, which the next line
  // turns into an exception.
  const int bound = settings_.port == 0
                        ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", settings_.port) ? settings_.port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(settings_.port));
  port_ = static_cast<uint16_t>(bound);
  thread_ = std::jthread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DevStatsServer::~DevStatsServer() {
  Stop();
}

void DevStatsServer::Stop() {
  server_->stop();
  // The joinable test allows a second call, as when the destructor follows an explicit Stop.
  if (thread_.joinable()) thread_.join();
}

std::string DevStatsServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

int DevStatsServer::Accept(const std::string& path, const std::string& body) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends as 400.
  auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
  int status = 400;
  std::string stored = body;
  if (parsed.is_object()) {
    // Replaced before the dump, so neither the database nor the reported line gets the value.
    if (parsed.contains("secret")) parsed["secret"] = "<redacted>";
    stored = parsed.dump();
    status = 200;
  } else {
    stored = "(not a JSON object, " + std::to_string(body.size()) + " bytes)";  // may hold anything
  }
  // The id 0 is a placeholder; the insert leaves the id out and SQLite assigns it.
  Record record{0, Now(), path, stored, status};
  {
    std::lock_guard lock(mutex_);
    // With answerStatus 503 and answerCount 2, the first two valid requests get 503 and the third
    // 200. Requests already refused with 400 do not count.
    if (status == 200 && (settings_.answerCount < 0 || answered_ < settings_.answerCount)) {
      record.status = settings_.answerStatus;
      ++answered_;
    }
    db_->Prepare("INSERT INTO requests (time, path, body, status) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, record.time)
        .Bind(2, record.path)
        .Bind(3, record.body)
        .Bind(4, static_cast<int64_t>(record.status))
        .Step();
  }
  // Called outside the lock, so the handler may call Records. It can run on several server threads
  // at once.
  if (lines_) lines_(Describe(record));
  return record.status;
}

std::string DevStatsServer::Describe(const Record& record) {
  return "POST " + record.path + " " + record.body + " -> " + std::to_string(record.status);
}

std::vector<DevStatsServer::Record> DevStatsServer::Records() {
  std::lock_guard lock(mutex_);
  return Select(*db_);
}

std::vector<DevStatsServer::Record> DevStatsServer::ReadRecords(const std::string& databasePath) {
  sdk::SqliteDb db(databasePath);
  // Creates the table if it is missing, so that a database without it reads as an empty list.
  db.Exec(kSchema);
  return Select(db);
}
