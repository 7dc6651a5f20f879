#pragma once
// A thin owner of an SQLite connection and its prepared statements; errors become SqliteError
// with SQLite's message and result code.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sdk {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  // The primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
  int Code() const { return code_; }

 private:
  int code_;
};

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1.
  SqliteStatement& Bind(int index, const std::string& text);
  SqliteStatement& Bind(int index, const std::vector<uint8_t>& bytes);
  SqliteStatement& Bind(int index, double value);
  SqliteStatement& Bind(int index, int64_t value);
  // True while a row is available.
  bool Step();
  // Columns count from 0.
  std::string Text(int column) const;
  std::vector<uint8_t> Bytes(int column) const;
  double Real(int column) const;
  int64_t Integer(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
 public:
  // Creates the file when missing. A statement that finds the database locked by another
  // connection waits up to `busyMilliseconds` for it, then fails with SQLITE_BUSY.
  explicit SqliteDb(const std::string& path, int busyMilliseconds = 5000);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void Exec(const char* sql);
  SqliteStatement Prepare(const char* sql) { return SqliteStatement(db_, sql); }
  // Runs `work` inside one transaction: committed when it returns, rolled back when it or the
  // commit throws (a commit that finds the database busy leaves the transaction open), so the
  // work can be tried again.
  template <class F>
  void Transaction(F&& work) {
    Exec("BEGIN IMMEDIATE");
    try {
      work();
      Exec("COMMIT");
    } catch (...) {
      if (InTransaction()) Exec("ROLLBACK");
      throw;
    }
  }
  bool InTransaction() const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace sdk
