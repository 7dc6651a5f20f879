/*
 * Runs SQL through the SQLite C API, turning open, prepare, step and exec failures into
 * exceptions. A statement is prepared on construction, takes its parameters through chained Bind
 * calls, then Step moves it row by row while the column readers copy values out. It borrows the
 * connection, so it must be destroyed before the SqliteDb that made it.
 */
#include "sdk/Sqlite.h"

#include <sqlite3.h>

namespace sdk {
namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& prefix) {
  // The mask reduces an extended code to its primary one: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5
  // (SQLITE_BUSY).
  throw SqliteError(prefix + sqlite3_errmsg(db), sqlite3_errcode(db) & 0xff);
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(db, "sqlite: ");
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::Bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the argument may die before Step.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::vector<uint8_t>& bytes) {
  // A zero-length blob, not NULL, for an empty save.
  if (bytes.empty())
    sqlite3_bind_zeroblob(stmt_, index, 0);
  else
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(db_, "sqlite: ");
}

std::string SqliteStatement::Text(int column) const {
  auto* text = sqlite3_column_text(stmt_, column);
  // The text is fetched before its byte count, since fetching may convert the value; NULL reads as
  // an empty string.
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column))
              : std::string();
}

std::vector<uint8_t> SqliteStatement::Bytes(int column) const {
  auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  // SQLite returns a null pointer for a zero-length blob too, so it and NULL both read as empty.
  return data ? std::vector<uint8_t>(data, data + sqlite3_column_bytes(stmt_, column))
              : std::vector<uint8_t>();
}

double SqliteStatement::Real(int column) const {
  return sqlite3_column_double(stmt_, column);
}
int64_t SqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

SqliteDb::SqliteDb(const std::string& path, int busyMilliseconds) {
  if (int rc = sqlite3_open(path.c_str(), &db_); rc != SQLITE_OK) {
    // A failed open usually still leaves a handle; its message is copied before the close frees
    // it.
    std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw SqliteError("cannot open " + path + ": " + error, rc & 0xff);
  }
  sqlite3_busy_timeout(db_, busyMilliseconds);
}

SqliteDb::~SqliteDb() {
  sqlite3_close(db_);
}

bool SqliteDb::InTransaction() const {
  // Autocommit is off between BEGIN and the end of the transaction. Some errors roll back by
  // themselves, and Transaction checks this to avoid a second ROLLBACK that would throw over the
  // first error.
  return sqlite3_get_autocommit(db_) == 0;
}

void SqliteDb::Exec(const char* sql) {
  char* error = nullptr;
  if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw SqliteError("sqlite: " + message, rc & 0xff);
  }
}

}  // namespace sdk
