// The small SQLite layer every repository uses.
//
// Database is a pool of connections to one file. Each statement is prepared
// with bound parameters only; SQL text never carries outside values. A
// Transaction holds one pooled connection from Begin() until Commit() or its
// destructor (which rolls back); repositories join it when one is handed to
// them and otherwise run their single statement on any free connection.
//
// Every connection waits up to five seconds for another connection's lock
// before giving up, and write transactions begin IMMEDIATE, so concurrent
// writers queue instead of failing with "database is locked". Write
// transactions of this process also take their turn first-come first-served
// (WriteGate) before they ask SQLite for the lock: SQLite's busy handler only
// sleeps and retries, so a writer in a tight loop could otherwise keep
// winning the lock until the others run out of their five seconds.
//
// The file is kept in write-ahead-log mode: readers never block a writer nor
// wait for one, and a commit costs one sync of the log instead of several of
// a rollback journal and the file.
//
// Thread safety: Database is safe for concurrent use. A Transaction belongs
// to one thread at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/common/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dagamora {

// The error of a single-row read or update that found nothing: code
// kNotFound, text kNoRowsMessage.
inline constexpr const char* kNoRowsMessage = "sql: no rows in result set";
Status NoRows();
bool IsNoRows(const Status& status);

// A value bound to a statement parameter.
class SqlValue {
 public:
  SqlValue(std::nullptr_t) {}  // NOLINT: implicit by design, as are the others
  SqlValue(int v) : value_(static_cast<int64_t>(v)) {}
  SqlValue(int64_t v) : value_(v) {}
  SqlValue(uint64_t v) : value_(static_cast<int64_t>(v)) {}
  SqlValue(bool v) : value_(static_cast<int64_t>(v ? 1 : 0)) {}
  SqlValue(double v) : value_(v) {}
  SqlValue(std::string v) : value_(std::move(v)) {}
  SqlValue(const char* v) : value_(std::string(v)) {}

  const std::variant<std::nullptr_t, int64_t, double, std::string>& value() const { return value_; }

 private:
  std::variant<std::nullptr_t, int64_t, double, std::string> value_;
};

using SqlParams = std::vector<SqlValue>;

// One result row. Columns read with the wrong kind are converted the way
// SQLite converts; NULL reads as the zero value. A column declared DATETIME
// read as text comes back as RFC 3339 UTC ("2025-01-31T09:15:00Z"); an
// expression column comes back as stored.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  bool IsNull(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  // A stored truth value: 0 or 1. Anything else marks the read as failed.
  bool Bool(int column);

  const Status& status() const { return status_; }

 private:
  sqlite3_stmt* stmt_;
  Status status_;
};

using RowHandler = std::function<void(Row&)>;

class Transaction;

// Hands the right to open a write transaction to one waiter at a time, in
// the order they asked. Safe for concurrent use.
class WriteGate {
 public:
  // Waits for this caller's turn; false when `timeout` passed first (the
  // turn is then given up).
  bool Enter(std::chrono::milliseconds timeout);
  // Ends the current turn and wakes the next waiter.
  void Leave();

 private:
  void SkipAbandoned();  // mu_ held

  std::mutex mu_;
  std::condition_variable turn_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;
  std::set<uint64_t> abandoned_;
};

class Database {
 public:
  // Opens (creating if needed) the file and checks one connection.
  static Result<std::shared_ptr<Database>> Open(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }

  // Runs a script of several statements.
  Status ExecScript(const std::string& sql, Transaction* tx = nullptr);
  // Runs one statement; returns the number of rows it changed.
  Result<int64_t> Exec(Transaction* tx, std::string_view sql, const SqlParams& params = {});
  // Runs one INSERT; returns the new row id.
  Result<int64_t> Insert(Transaction* tx, std::string_view sql, const SqlParams& params = {});
  // Runs one query, calling `on_row` for each row.
  Status Query(Transaction* tx, std::string_view sql, const SqlParams& params,
               const RowHandler& on_row);
  // Runs one query that must give a row; only the first is read.
  // No row: NoRows().
  Status QueryRow(Transaction* tx, std::string_view sql, const SqlParams& params,
                  const RowHandler& on_row);

  enum class Mode { kRead, kWrite };
  // Begins a transaction on a connection of its own (BEGIN IMMEDIATE for
  // kWrite, after this process's earlier write transactions have ended).
  Result<Transaction> Begin(Mode mode = Mode::kWrite);

  // Copies the whole database into the file `target` with SQLite's online
  // backup, in one step under one read snapshot, so the copy is one
  // consistent state even while others write. Whatever was at `target`
  // (and a log or journal beside it) is replaced. The copy is synced to
  // disk and left in rollback-journal mode: one self-contained file.
  // A copy that cannot get its read lock within the busy timeout retries
  // for about ten seconds more. Errors carry SQLite's text ("unable to open
  // database file", "disk I/O error"). Safe from any thread.
  Status BackupTo(const std::string& target);

 private:
  friend class Transaction;
  explicit Database(std::string path) : path_(std::move(path)) {}
  Result<sqlite3*> Acquire();
  void Release(sqlite3* conn);
  template <class F>
  auto WithConnection(Transaction* tx, F&& f) -> decltype(f(static_cast<sqlite3*>(nullptr)));

  std::string path_;
  std::mutex mu_;
  std::vector<sqlite3*> idle_;
  WriteGate write_gate_;
};

// A running transaction; rolls back on destruction unless committed.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Status Commit();
  sqlite3* connection() const { return conn_; }

 private:
  friend class Database;
  Transaction(Database* db, sqlite3* conn, bool holds_gate)
      : db_(db), conn_(conn), holds_gate_(holds_gate) {}
  void Finish();  // hands back the connection and the write turn
  Database* db_;
  sqlite3* conn_;
  bool holds_gate_ = false;
  bool done_ = false;
};

// The text SQLite gives for the connection's last error.
Status SqliteError(sqlite3* conn);

}  // namespace dagamora
