/*
 * Implements the SQLite engine: OpenSqlite builds a SqliteDatabase that hands out pooled
 * connections, and each connection wraps one sqlite3 handle and a cache of prepared statements
 * keyed by SQL text. Exec and Query both go through Run, which prepares or reuses a statement,
 * binds $N parameters from Params, steps it to the end and resets it for the next use. Acquire and
 * Release share one mutex over a pool of at most kPoolSize connections. Write-mode acquisitions
 * pass one at a time in ticket order, while read-mode ones only wait for a free connection. SQLite
 * result codes become Status codes: unique and primary-key violations become conflicts, and busy
 * becomes aborted.
 */
#include "cloud/storage/sqlite_database.h"

#include <sqlite3.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace dagamora::cloud {
namespace {

// Upper bound on connections one SqliteDatabase opens, counted by opened_ including those checked
// out.
constexpr int kPoolSize = 8;
// Passed to sqlite3_busy_timeout, so a statement blocked by another connection's lock retries for
// up to five seconds before failing with a busy code.
constexpr int kBusyTimeoutMs = 5000;

// With a handle, the connection's last error message is used; without one (a failed open), the
// generic text for rc. Unique and primary-key codes are extended codes, so they only match when
// the caller passes an extended code, as Run does.
Status SqliteError(sqlite3* handle, int rc) {
  std::string text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return Status::Error(StatusCode::kConflict, text);
  }
  // Masking to the low byte maps every extended busy variant to the primary SQLITE_BUSY.
  if ((rc & 0xff) == SQLITE_BUSY) return Status::Error(StatusCode::kAborted, text);
  return Status::Error(text);
}

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* handle) : handle_(handle) {}
  // Cached statements must be finalized before the handle is closed, since each belongs to this
  // handle.
  ~SqliteConnection() override {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close_v2(handle_);
  }

  Status Exec(std::string_view sql, const Params& params, int64_t* changed) override {
    Result<Rows> rows = Run(sql, params, nullptr);
    if (!rows.ok()) return rows.status();
    // sqlite3_changes64 reports rows changed by the most recent INSERT, UPDATE or DELETE on this
    // handle, which is the statement Run just finished.
    if (changed) *changed = sqlite3_changes64(handle_);
    return Status::Ok();
  }

  Result<Rows> Query(std::string_view sql, const Params& params) override {
    Rows rows;
    Result<Rows> result = Run(sql, params, &rows);
    if (!result.ok()) return result.status();
    return rows;
  }

  Status ExecScript(std::string_view sql) override {
    char* error = nullptr;
    // sqlite3_exec runs every statement in the text in order, without parameters or the cache; the
    // error text it allocates is copied before sqlite3_free releases it.
    int rc = sqlite3_exec(handle_, std::string(sql).c_str(), nullptr, nullptr, &error);
    if (rc == SQLITE_OK) return Status::Ok();
    std::string text = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    return Status::Error(text);
  }

 private:
  // Looks up the exact SQL text first, so two spellings of the same query get separate cache
  // entries. Failed prepares are not cached, and cached statements live until the connection is
  // destroyed.
  Result<sqlite3_stmt*> Prepare(std::string_view sql) {
    std::string key(sql);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(handle_, key.data(), static_cast<int>(key.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return SqliteError(handle_, rc);
    cache_.emplace(std::move(key), stmt);
    return stmt;
  }

  // Only named parameters of the form $N are accepted, and N indexes params from one. For example,
  // "$2" binds params[1], and a repeated "$1" binds params[0] at each of its positions. An
  // anonymous "?" has no name and is refused. So are "$0" and any N beyond params.size().
  Status Bind(sqlite3_stmt* stmt, const Params& params) {
    int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
      const char* name = sqlite3_bind_parameter_name(stmt, i);
      size_t number = 0;
      if (!name || name[0] != '$' ||
          std::from_chars(name + 1, name + std::strlen(name), number).ec != std::errc() ||
          number == 0 || number > params.size()) {
        return Status::Error(std::string("no value for parameter ") + (name ? name : "?"));
      }
      const auto& value = params[number - 1].value();
      int rc = SQLITE_OK;
      // An int64 binds as an integer and a string as text; any other alternative of the value
      // binds NULL.
      if (const auto* n = std::get_if<int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt, i, *n);
      } else if (const auto* s = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the
        // statement.
        rc = sqlite3_bind_text(stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_null(stmt, i);
      }
      if (rc != SQLITE_OK) return SqliteError(handle_, rc);
    }
    return Status::Ok();
  }

  // Runs one statement to its end, collecting rows into `rows` when given.
  Result<Rows> Run(std::string_view sql, const Params& params, Rows* rows) {
    // Run returns an empty Rows on success; the collected rows reach the caller only through the
    // `rows` pointer, which is how Query gets them.
    Result<sqlite3_stmt*> prepared = Prepare(sql);
    if (!prepared.ok()) return prepared.status();
    sqlite3_stmt* stmt = *prepared;
    Status bound = Bind(stmt, params);
    // Starting at SQLITE_DONE means a binding failure skips stepping and leaves the status as the
    // binding error.
    int rc = SQLITE_DONE;
    if (bound.ok()) {
      int columns = sqlite3_column_count(stmt);
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Exec passes no Rows, yet stepping still runs to the end so the whole statement takes
        // effect.
        if (!rows) continue;
        std::vector<Rows::Cell> cells(columns);
        for (int c = 0; c < columns; ++c) {
          // A NULL column leaves its cell default-constructed; every other value is read back as
          // text of its byte length.
          if (sqlite3_column_type(stmt, c) == SQLITE_NULL) continue;
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          cells[c] = std::string(text, sqlite3_column_bytes(stmt, c));
        }
        rows->AddRow(std::move(cells));
      }
    }
    Status status = bound;
    if (status.ok() && rc != SQLITE_DONE)
      status = SqliteError(handle_, sqlite3_extended_errcode(handle_));
    // Reset and clear happen on every path, including errors, so the cached statement starts clean
    // at its next use and no bound value lingers.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!status.ok()) return status;
    return Rows();
  }

  sqlite3* handle_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}

  Engine engine() const override { return Engine::kSqlite; }

  // Opens a separate handle per call with SQLITE_OPEN_NOMUTEX, so each connection must be used by
  // one thread at a time, which the pool provides.
  Result<std::unique_ptr<Connection>> Connect() {
    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(path_.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      Status status = SqliteError(handle, rc).Wrap("cannot open " + path_ + ": ");
      // SQLite may hand back a handle even when opening fails, so it is closed here; closing a
      // null handle does nothing.
      sqlite3_close_v2(handle);
      return status;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    auto connection = std::make_unique<SqliteConnection>(handle);
    RETURN_IF_ERROR(connection->ExecScript(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"));
    return std::unique_ptr<Connection>(std::move(connection));
  }

 protected:
  // A successful write-mode Acquire holds the writer turn until Release is called with kWrite, so
  // every write Acquire must be paired with a write Release or later writers wait forever.
  Result<Connection*> Acquire(TxMode mode) override {
    std::unique_lock lock(mutex_);
    if (mode == TxMode::kWrite) {
      // First come, first served: the busy handler alone lets a writer in a
      // tight loop starve the others.
      uint64_t ticket = next_ticket_++;
      // Tickets are served in issue order. If writers draw tickets 0, 1 and 2 while serving_ is 0,
      // only the first passes; its release raises serving_ to 1, and notify_all wakes them all so
      // the holder of ticket 1 can pass.
      turn_.wait(lock, [&] { return serving_ == ticket; });
    }
    // A writer that holds its turn still waits here for a free connection, so readers may hold all
    // eight.
    pool_ready_.wait(lock, [&] { return !idle_.empty() || opened_ < kPoolSize; });
    if (!idle_.empty()) {
      Connection* connection = idle_.back();
      idle_.pop_back();
      return connection;
    }
    // The slot is counted before the lock is dropped, so threads that arrive while Connect runs
    // cannot open more than kPoolSize in total.
    ++opened_;
    lock.unlock();
    Result<std::unique_ptr<Connection>> connection = Connect();
    lock.lock();
    if (!connection.ok()) {
      // The slot is given back and, for a writer, the turn is passed on, or every later writer
      // would wait on a ticket that is never released.
      --opened_;
      if (mode == TxMode::kWrite) NextWriter();
      return connection.status();
    }
    // owned_ keeps every connection alive until the database is destroyed; idle_ only lends raw
    // pointers into it.
    owned_.push_back(std::move(*connection));
    return owned_.back().get();
  }

  void Release(Connection* connection, TxMode mode) override {
    std::lock_guard lock(mutex_);
    idle_.push_back(connection);
    pool_ready_.notify_one();
    if (mode == TxMode::kWrite) NextWriter();
  }

  const char* BeginSql(TxMode mode) const override {
    // BEGIN IMMEDIATE takes SQLite's write lock when the transaction begins, so contention shows
    // up at BEGIN rather than at a later write; reads use a deferred BEGIN.
    return mode == TxMode::kWrite ? "BEGIN IMMEDIATE" : "BEGIN";
  }

 private:
  void NextWriter() {
    ++serving_;
    turn_.notify_all();
  }

  std::string path_;
  std::mutex mutex_;
  std::condition_variable pool_ready_, turn_;
  std::vector<std::unique_ptr<Connection>> owned_;
  std::vector<Connection*> idle_;
  int opened_ = 0;
  uint64_t next_ticket_ = 0, serving_ = 0;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path) {
  auto db = std::make_unique<SqliteDatabase>(path);
  // Open one connection now so that a bad path fails at start, not later.
  Result<std::unique_ptr<Connection>> probe = db->Connect();
  if (!probe.ok()) return probe.status();
  return std::unique_ptr<Database>(std::move(db));
}

}  // namespace dagamora::cloud
