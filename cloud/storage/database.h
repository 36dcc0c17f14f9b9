// The cloud service's database interface, with two engines chosen by URL:
// "sqlite:PATH" (one file, for one shop) and "postgresql://..." (libpq, for
// many stores and several service instances over one database).
//
// Statements are written once for both engines with numbered parameters
// ($1, $2, ...); SQLite binds them as named parameters, PostgreSQL natively.
// SQL text never carries outside values. Every statement runs inside a
// Transaction, which leases one connection of the pool for its lifetime:
// Begin() starts it, Commit() ends it, and the destructor rolls back a
// transaction that was begun and not committed (it never throws).
//
// Writers: on SQLite a write transaction takes this process's write gate
// (first come, first served) and then BEGIN IMMEDIATE with a busy timeout,
// so concurrent writers queue instead of failing; the file is in WAL mode so
// readers never wait. On PostgreSQL transactions run at READ COMMITTED and
// the services take row locks through conditional UPDATEs; a serialisation
// failure or deadlock comes back as kRetry and RunInTransaction runs the
// whole unit again.
//
// Errors: a unique-constraint violation is StatusCode::kConflict (callers rely
// on the constraint, never on a lookup before the insert); a retryable clash
// is reported through IsRetryable(); anything else is kUnknown with the
// engine's own text.
//
// Thread safety: Database is safe for concurrent use; a Transaction and the
// Rows it returns belong to one thread at a time. The Database must outlive
// every Transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/common/status.h"

namespace dagamora::cloud {

enum class Engine { kSqlite, kPostgres };
enum class TxMode { kRead, kWrite };

// A value bound to a numbered parameter.
class Param {
 public:
  Param(std::nullptr_t) {}                                    // NOLINT: implicit by design
  Param(int v) : value_(static_cast<int64_t>(v)) {}           // NOLINT
  Param(int64_t v) : value_(v) {}                             // NOLINT
  Param(bool v) : value_(static_cast<int64_t>(v ? 1 : 0)) {}  // NOLINT
  Param(std::string v) : value_(std::move(v)) {}              // NOLINT
  Param(std::string_view v) : value_(std::string(v)) {}       // NOLINT
  Param(const char* v) : value_(std::string(v)) {}            // NOLINT
  template <class T>
  Param(const std::optional<T>& v) {  // NOLINT
    if (v) *this = Param(*v);
  }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value_); }
  const std::variant<std::nullptr_t, int64_t, std::string>& value() const { return value_; }

 private:
  std::variant<std::nullptr_t, int64_t, std::string> value_;
};

using Params = std::vector<Param>;

// The rows of one query, read into memory. Cells are kept as text (how
// PostgreSQL sends them); the getters convert. A NULL reads as 0 or "" from
// Int/Text and as nullopt from the optional getters.
class Rows {
 public:
  using Cell = std::optional<std::string>;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  bool IsNull(size_t row, size_t column) const { return !rows_[row][column].has_value(); }
  int64_t Int(size_t row, size_t column) const;
  std::string Text(size_t row, size_t column) const;
  bool Bool(size_t row, size_t column) const { return Int(row, column) != 0; }
  std::optional<int64_t> OptInt(size_t row, size_t column) const;
  std::optional<std::string> OptText(size_t row, size_t column) const;

  // Used by the engines while reading a result.
  void AddRow(std::vector<Cell> cells) { rows_.push_back(std::move(cells)); }

 private:
  std::vector<std::vector<Cell>> rows_;
};

// One pooled connection of an engine. Implemented by the engines only.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Status Exec(std::string_view sql, const Params& params, int64_t* changed) = 0;
  virtual Result<Rows> Query(std::string_view sql, const Params& params) = 0;
  // Runs a script of several statements without parameters (migrations).
  virtual Status ExecScript(std::string_view sql) = 0;
};

class Transaction;

class Database {
 public:
  // Opens "sqlite:PATH" or "postgresql://..." (also "postgres://...") and
  // brings the schema up to date. An unknown scheme is an error.
  static Result<std::unique_ptr<Database>> Open(const std::string& url);

  virtual ~Database() = default;
  virtual Engine engine() const = 0;

 protected:
  friend class Transaction;
  // Leases a connection for a transaction of `mode`; Release hands it back.
  virtual Result<Connection*> Acquire(TxMode mode) = 0;
  virtual void Release(Connection* connection, TxMode mode) = 0;
  // The statements that begin a transaction of `mode` on this engine.
  virtual const char* BeginSql(TxMode mode) const = 0;
};

// One transaction on one leased connection. See the file comment.
class Transaction {
 public:
  explicit Transaction(Database& db, TxMode mode = TxMode::kWrite) : db_(db), mode_(mode) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Status Begin();
  Status Commit();

  // Runs a statement; `changed` (optional) receives the number of rows it
  // changed.
  Status Exec(std::string_view sql, const Params& params = {}, int64_t* changed = nullptr);
  Result<Rows> Query(std::string_view sql, const Params& params = {});
  // Runs several statements without parameters (migrations).
  Status ExecScript(std::string_view sql);
  // A query that must return exactly one row, else kNotFound with `missing`.
  Result<Rows> QueryOne(std::string_view sql, const Params& params, const char* missing);
  // Runs an INSERT ... RETURNING id and answers the id.
  Result<int64_t> Insert(std::string_view sql, const Params& params);

  Engine engine() const { return db_.engine(); }

 private:
  Database& db_;
  TxMode mode_;
  Connection* connection_ = nullptr;
  bool open_ = false;
};

// Whether `status` is a serialisation failure or deadlock worth a retry.
inline bool IsRetryable(const Status& status) { return status.code() == StatusCode::kAborted; }

// Runs `unit` in a transaction of `mode` and commits it when it returns OK;
// an error rolls back. A retryable clash (see IsRetryable) runs the whole
// unit again, a few times, so `unit` must not keep state between runs.
Status RunInTransaction(Database& db, TxMode mode, const std::function<Status(Transaction&)>& unit);
inline Status RunInTransaction(Database& db, const std::function<Status(Transaction&)>& unit) {
  return RunInTransaction(db, TxMode::kWrite, unit);
}

}  // namespace dagamora::cloud
