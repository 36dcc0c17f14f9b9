#include "backend/database/database.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace dagamora {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr size_t kMaxIdleConnections = 8;

// Finalizes a prepared statement on every path.
struct StatementGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

Status Prepare(sqlite3* conn, std::string_view sql, const SqlParams& params,
               StatementGuard& guard) {
  if (sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &guard.stmt, nullptr) !=
      SQLITE_OK) {
    return SqliteError(conn);
  }
  for (size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i) + 1;
    const auto& v = params[i].value();
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(guard.stmt, index);
    } else if (const auto* n = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(guard.stmt, index, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(guard.stmt, index, *d);
    } else {
      const auto& s = std::get<std::string>(v);
      rc = sqlite3_bind_text(guard.stmt, index, s.data(), static_cast<int>(s.size()),
                             SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return SqliteError(conn);
  }
  return Status::Ok();
}

// "2025-01-31 09:15:00" (what CURRENT_TIMESTAMP writes) → "2025-01-31T09:15:00Z".
std::string DatabaseTimeToRfc3339(const std::string& stored) {
  if (stored.size() < 19 || stored[4] != '-' || stored[7] != '-' ||
      (stored[10] != ' ' && stored[10] != 'T') || stored[13] != ':' || stored[16] != ':') {
    return stored;
  }
  std::string out = stored;
  out[10] = 'T';
  if (out.back() != 'Z') out += 'Z';
  return out;
}

}  // namespace

Status NoRows() { return Status::NotFound(kNoRowsMessage); }

bool IsNoRows(const Status& status) { return status.code() == StatusCode::kNotFound; }

Status SqliteError(sqlite3* conn) {
  return Status::Error(conn ? sqlite3_errmsg(conn) : "database connection unavailable");
}

bool Row::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t Row::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
double Row::Real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Row::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return "";
  std::string value(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column));
  const char* declared = sqlite3_column_decltype(stmt_, column);
  if (declared != nullptr && strcasecmp(declared, "DATETIME") == 0) {
    return DatabaseTimeToRfc3339(value);
  }
  return value;
}

bool Row::Bool(int column) {
  if (IsNull(column)) return false;
  int64_t value = Int(column);
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER || (value != 0 && value != 1)) {
    if (status_.ok()) {
      status_ = Status::Error("sql: cannot convert column " + std::to_string(column) + " value \"" +
                              Text(column) + "\" to a truth value");
    }
    return false;
  }
  return value == 1;
}

Result<std::shared_ptr<Database>> Database::Open(const std::string& path) {
  std::shared_ptr<Database> db(new Database(path));
  Result<sqlite3*> first = db->Acquire();
  if (!first.ok()) return first.status();
  // Stored in the file, so every connection after this one uses the log. A
  // file another program holds locked keeps its mode for now, without a wait
  // here: the statements that follow wait for that lock and report it.
  sqlite3_busy_timeout(*first, 0);
  sqlite3_exec(*first, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(*first, kBusyTimeoutMs);
  db->Release(*first);
  return db;
}

Database::~Database() {
  for (sqlite3* conn : idle_) sqlite3_close_v2(conn);
}

Result<sqlite3*> Database::Acquire() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!idle_.empty()) {
      sqlite3* conn = idle_.back();
      idle_.pop_back();
      return conn;
    }
  }
  sqlite3* conn = nullptr;
  int rc =
      sqlite3_open_v2(path_.c_str(), &conn,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Status error = conn ? SqliteError(conn) : Status::Error(sqlite3_errstr(rc));
    sqlite3_close_v2(conn);
    return error;
  }
  // Every commit is on the disk when it returns (the log is synced each time).
  // Set before the busy timeout: it reads the schema, and a file another
  // program holds locked must not cost a wait here (SQLite's default, FULL,
  // then stays).
  sqlite3_exec(conn, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(conn, kBusyTimeoutMs);
  return conn;
}

void Database::Release(sqlite3* conn) {
  // A connection left inside a transaction (never expected) must not be reused.
  if (!sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> lock(mu_);
  if (idle_.size() < kMaxIdleConnections) {
    idle_.push_back(conn);
  } else {
    sqlite3_close_v2(conn);
  }
}

template <class F>
auto Database::WithConnection(Transaction* tx, F&& f)
    -> decltype(f(static_cast<sqlite3*>(nullptr))) {
  if (tx != nullptr) return f(tx->connection());
  Result<sqlite3*> conn = Acquire();
  if (!conn.ok()) return conn.status();
  auto result = f(*conn);
  Release(*conn);
  return result;
}

Status Database::ExecScript(const std::string& sql, Transaction* tx) {
  return WithConnection(tx, [&](sqlite3* conn) -> Status {
    if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      return SqliteError(conn);
    }
    return Status::Ok();
  });
}

Result<int64_t> Database::Exec(Transaction* tx, std::string_view sql, const SqlParams& params) {
  return WithConnection(tx, [&](sqlite3* conn) -> Result<int64_t> {
    StatementGuard guard;
    RETURN_IF_ERROR(Prepare(conn, sql, params, guard));
    int rc;
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return SqliteError(conn);
    return static_cast<int64_t>(sqlite3_changes(conn));
  });
}

Result<int64_t> Database::Insert(Transaction* tx, std::string_view sql, const SqlParams& params) {
  return WithConnection(tx, [&](sqlite3* conn) -> Result<int64_t> {
    StatementGuard guard;
    RETURN_IF_ERROR(Prepare(conn, sql, params, guard));
    if (sqlite3_step(guard.stmt) != SQLITE_DONE) return SqliteError(conn);
    return static_cast<int64_t>(sqlite3_last_insert_rowid(conn));
  });
}

Status Database::Query(Transaction* tx, std::string_view sql, const SqlParams& params,
                       const RowHandler& on_row) {
  return WithConnection(tx, [&](sqlite3* conn) -> Status {
    StatementGuard guard;
    RETURN_IF_ERROR(Prepare(conn, sql, params, guard));
    int rc;
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
      Row row(guard.stmt);
      on_row(row);
      if (!row.status().ok()) return row.status();
    }
    if (rc != SQLITE_DONE) return SqliteError(conn);
    return Status::Ok();
  });
}

Status Database::QueryRow(Transaction* tx, std::string_view sql, const SqlParams& params,
                          const RowHandler& on_row) {
  return WithConnection(tx, [&](sqlite3* conn) -> Status {
    StatementGuard guard;
    RETURN_IF_ERROR(Prepare(conn, sql, params, guard));
    int rc = sqlite3_step(guard.stmt);
    if (rc == SQLITE_DONE) return NoRows();
    if (rc != SQLITE_ROW) return SqliteError(conn);
    Row row(guard.stmt);
    on_row(row);
    return row.status();
  });
}

Result<Transaction> Database::Begin(Mode mode) {
  const bool write = mode == Mode::kWrite;
  // The same five seconds a connection would wait for SQLite's lock, and the
  // same text when they run out.
  if (write && !write_gate_.Enter(std::chrono::milliseconds(kBusyTimeoutMs))) {
    return Status::Error("database is locked");
  }
  Result<sqlite3*> conn = Acquire();
  if (!conn.ok()) {
    if (write) write_gate_.Leave();
    return conn.status();
  }
  if (sqlite3_exec(*conn, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    Status error = SqliteError(*conn);
    Release(*conn);
    if (write) write_gate_.Leave();
    return error;
  }
  return Transaction(this, *conn, write);
}

bool WriteGate::Enter(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  const uint64_t ticket = next_ticket_++;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (serving_ != ticket) {
    if (turn_.wait_until(lock, deadline) == std::cv_status::timeout && serving_ != ticket) {
      abandoned_.insert(ticket);
      return false;
    }
  }
  return true;
}

void WriteGate::Leave() {
  std::lock_guard<std::mutex> lock(mu_);
  ++serving_;
  SkipAbandoned();
  turn_.notify_all();
}

void WriteGate::SkipAbandoned() {
  while (abandoned_.erase(serving_) > 0) ++serving_;
}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(other.db_), conn_(other.conn_), holds_gate_(other.holds_gate_), done_(other.done_) {
  other.done_ = true;
  other.conn_ = nullptr;
  other.holds_gate_ = false;
}

Transaction::~Transaction() {
  if (done_ || conn_ == nullptr) return;
  sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
  Finish();
}

Status Transaction::Commit() {
  if (done_) return Status::Error("transaction already finished");
  Status status;
  if (sqlite3_exec(conn_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    status = SqliteError(conn_);
    sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Finish();
  return status;
}

void Transaction::Finish() {
  done_ = true;
  db_->Release(conn_);
  conn_ = nullptr;
  if (holds_gate_) db_->write_gate_.Leave();
  holds_gate_ = false;
}

Status Database::BackupTo(const std::string& target) {
  // The target is emptied first, as a fresh copy: whatever was there (an
  // earlier copy of the same name, or a file that is no database) goes. A log
  // left beside an earlier copy would be replayed into this one when it is
  // opened, so it goes too.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    ::unlink((target + suffix).c_str());
  }
  // A copy holds what the store holds: only this account may read it. SQLite
  // keeps the mode of a file that exists and gives its journal the same.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  sqlite3* to = nullptr;
  int rc =
      sqlite3_open_v2(target.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Status error = to ? SqliteError(to) : Status::Error(sqlite3_errstr(rc));
    sqlite3_close_v2(to);
    return error;
  }
  // Full sync: the copy is on the disk when the backup reports success.
  sqlite3_exec(to, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);

  Result<sqlite3*> from = Acquire();
  if (!from.ok()) {
    sqlite3_close_v2(to);
    return from.status();
  }
  Status status;
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", *from, "main");
  if (backup == nullptr) {
    status = SqliteError(to);
  } else {
    // One step of every page: the whole copy is made under a single read
    // lock, so it is one consistent state of the database. A writer holding
    // the lock past the busy timeout is retried for a while longer, but not
    // for ever.
    for (int tries = 0;
         ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) &&
         tries < 100;
         ++tries) {
      sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      status =
          Status::Error(sqlite3_errcode(to) != SQLITE_OK ? sqlite3_errmsg(to) : sqlite3_errstr(rc));
    }
  }
  Release(*from);
  // The pages carry the live file's write-ahead-log mode; a copy is one
  // self-contained file, so it is switched back to a rollback journal.
  if (status.ok() &&
      sqlite3_exec(to, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    status = SqliteError(to);
  }
  sqlite3_close_v2(to);
  return status;
}

}  // namespace dagamora
