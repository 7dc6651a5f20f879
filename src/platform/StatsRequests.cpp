/*
 * Judges, stores and reports each body given to Accept, and reads the stored rows back. Accept
 * picks the status by size, depth and JSON type, and replaces the secret or a whole refused body
 * before anything is written. The insert and the answer counter share one mutex. The line handler
 * runs after the lock is released, so it may call Records(), but several threads may be in it at
 * once.
 */
#include "platform/StatsRequests.h"

#include <chrono>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS requests (id INTEGER PRIMARY KEY, time REAL NOT NULL, path TEXT NOT NULL, "
    "body TEXT NOT NULL, status INTEGER NOT NULL)";

double Now() {
  using namespace std::chrono;
  // Whole milliseconds divided by 1000.0 keep the fraction: 1500 becomes 1.5 seconds.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

std::vector<StatsRequests::Record> Select(sdk::SqliteDb& db) {
  auto select = db.Prepare("SELECT id, time, path, body, status FROM requests ORDER BY id");
  std::vector<StatsRequests::Record> records;
  while (select.Step())
    records.push_back({select.Integer(0), select.Real(1), select.Text(2), select.Text(3),
                       static_cast<int>(select.Integer(4))});
  return records;
}

// The parser keeps its own stack, but the parsed value is printed recursively: the callback
// drops everything below the limit so that a deep body is never built, and says so.
nlohmann::ordered_json ParseShallow(const std::string& body, bool& tooDeep) {
  tooDeep = false;
  auto limit = [&tooDeep](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
    // A depth of 32 passes and 33 sets the flag; from then on everything is refused, so the caller
    // must test tooDeep before it uses the value.
    if (depth > StatsRequests::kMaxJsonDepth) tooDeep = true;
    return !tooDeep;
  };
  // The last argument turns exceptions off: malformed text gives a discarded value, for which
  // is_object() is false.
  return nlohmann::ordered_json::parse(body, limit, false);
}

}  // namespace

StatsRequests::StatsRequests(const std::string& databasePath, int answerStatus, int answerCount,
                             LineHandler lines)
    : answerStatus_(answerStatus),
      answerCount_(answerCount),
      lines_(std::move(lines)),
      db_(std::make_unique<sdk::SqliteDb>(databasePath)) {
  db_->Exec(kSchema);
}

int StatsRequests::Accept(const std::string& path, const std::string& body) {
  int status = 400;
  std::string stored;
  bool tooDeep = false;
  // Checked first, so an oversized body is never parsed: 65536 bytes pass, 65537 get 413.
  if (body.size() > kMaxBodyBytes) {
    status = 413;
    stored = "(more than " + std::to_string(kMaxBodyBytes) + " bytes: " + std::to_string(body.size()) + ")";
  } else if (auto parsed = ParseShallow(body, tooDeep); !tooDeep && parsed.is_object()) {
    // The test comes first because operator[] would add the member to a body that has none.
    if (parsed.contains("secret")) parsed["secret"] = "<redacted>";
    stored = parsed.dump();
    status = 200;
  } else {
    // The body may hold anything, a secret included: only its size is kept.
    stored = tooDeep ? "(JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels, " +
                           std::to_string(body.size()) + " bytes)"
                     : "(not a JSON object, " + std::to_string(body.size()) + " bytes)";
  }
  // The id 0 is not stored: the insert leaves the column out and SQLite assigns it.
  Record record{0, Now(), path, stored, status};
  {
    std::lock_guard lock(mutex_);
    // Refused requests do not use up the count. With status 503 and count 2, the first two good
    // requests get 503 and the third 200.
    if (status == 200 && (answerCount_ < 0 || answered_ < answerCount_)) {
      record.status = answerStatus_;
      ++answered_;
    }
    db_->Prepare("INSERT INTO requests (time, path, body, status) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, record.time)
        .Bind(2, record.path)
        .Bind(3, record.body)
        .Bind(4, static_cast<int64_t>(record.status))
        .Step();
  }
  if (lines_) lines_(Describe(record));
  return record.status;
}

std::string StatsRequests::Describe(const Record& record) {
  return "POST " + record.path + " " + record.body + " -> " + std::to_string(record.status);
}

std::vector<StatsRequests::Record> StatsRequests::Records() {
  std::lock_guard lock(mutex_);
  return Select(*db_);
}

std::vector<StatsRequests::Record> StatsRequests::ReadRecords(const std::string& databasePath) {
  sdk::SqliteDb db(databasePath);
  // Creates the table if it is missing, so a new database reads as no records.
  db.Exec(kSchema);
  return Select(db);
}
