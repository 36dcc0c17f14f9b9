/*
 * Rows decodes its text cells on read. Transaction wraps one leased Connection and refuses
 * statements unless it has begun and not yet committed. RunInTransaction repeats a whole unit on
 * retryable clashes. Database::Open picks the engine from the URL prefix and migrates the schema
 * before handing the database out.
 */
#include "cloud/storage/database.h"

#include <charconv>

#include "cloud/storage/migrations/migrations.h"
#include "cloud/storage/postgres_database.h"
#include "cloud/storage/sqlite_database.h"

namespace dagamora::cloud {

int64_t Rows::Int(size_t row, size_t column) const { return OptInt(row, column).value_or(0); }

std::string Rows::Text(size_t row, size_t column) const {
  return OptText(row, column).value_or("");
}

std::optional<int64_t> Rows::OptInt(size_t row, size_t column) const {
  const Cell& cell = rows_[row][column];
  if (!cell) return std::nullopt;
  // PostgreSQL sends booleans as "t" and "f".
  if (*cell == "t") return 1;
  if (*cell == "f") return 0;
  int64_t value = 0;
  // from_chars leaves value untouched on text that is not a number, so "42" reads as 42 and "abc"
  // as 0.
  std::from_chars(cell->data(), cell->data() + cell->size(), value);
  return value;
}

std::optional<std::string> Rows::OptText(size_t row, size_t column) const {
  return rows_[row][column];
}

Transaction::~Transaction() {
  // A transaction still open here was never committed (an error or early return in the unit), so
  // it is rolled back before its connection is released; Release runs whenever a connection was
  // leased, even if BEGIN failed.
  if (open_) connection_->Exec("ROLLBACK", {}, nullptr);
  if (connection_) db_.Release(connection_, mode_);
}

Status Transaction::Begin() {
  // connection_ stays set until destruction, so a second Begin, even after Commit, is refused.
  if (open_ || connection_) return Status::Error("transaction already begun");
  Result<Connection*> connection = db_.Acquire(mode_);
  if (!connection.ok()) return connection.status();
  connection_ = *connection;
  RETURN_IF_ERROR(connection_->Exec(db_.BeginSql(mode_), {}, nullptr));
  open_ = true;
  return Status::Ok();
}

Status Transaction::Commit() {
  if (!open_) return Status::Error("no transaction to commit");
  Status status = connection_->Exec("COMMIT", {}, nullptr);
  // Cleared before the outcome is known, so the destructor never sends another ROLLBACK after a
  // failed COMMIT.
  open_ = false;
  // SQLite keeps a transaction whose COMMIT failed (busy) open; the
  // connection must go back to the pool without one.
  if (!status.ok()) connection_->Exec("ROLLBACK", {}, nullptr);
  return status;
}

Status Transaction::Exec(std::string_view sql, const Params& params, int64_t* changed) {
  if (!open_) return Status::Error("statement outside a transaction");
  return connection_->Exec(sql, params, changed);
}

Result<Rows> Transaction::Query(std::string_view sql, const Params& params) {
  if (!open_) return Status::Error("statement outside a transaction");
  return connection_->Query(sql, params);
}

Status Transaction::ExecScript(std::string_view sql) {
  if (!open_) return Status::Error("statement outside a transaction");
  return connection_->ExecScript(sql);
}

Result<Rows> Transaction::QueryOne(std::string_view sql, const Params& params,
                                   const char* missing) {
  Result<Rows> rows = Query(sql, params);
  // Zero rows and several rows both give kNotFound; a query error passes through unchanged.
  if (rows.ok() && rows->size() != 1) return Status::Error(StatusCode::kNotFound, missing);
  return rows;
}

Result<int64_t> Transaction::Insert(std::string_view sql, const Params& params) {
  Result<Rows> rows = Query(sql, params);
  if (!rows.ok()) return rows.status();
  if (rows->size() != 1) return Status::Error("insert returned no id");
  return rows->Int(0, 0);
}

Status RunInTransaction(Database& db, TxMode mode,
                        const std::function<Status(Transaction&)>& unit) {
  // At most eight runs. Each attempt builds a fresh Transaction whose destructor rolls back and
  // releases the previous connection before the next Begin. Any status that is not retryable,
  // success included, ends the loop; after the eighth clash that clash's status is returned.
  constexpr int kAttempts = 8;
  Status status;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Transaction tx(db, mode);
    status = tx.Begin();
    if (status.ok()) status = unit(tx);
    if (status.ok()) status = tx.Commit();
    if (!IsRetryable(status)) return status;
  }
  return status;
}

Result<std::unique_ptr<Database>> Database::Open(const std::string& url) {
  Result<std::unique_ptr<Database>> db =
      Status::Error("unknown database URL (use sqlite:PATH or postgresql://...): " + url);
  if (url.starts_with("sqlite:")) {
    // The seven characters of "sqlite:" are dropped, so "sqlite:shop.db" opens "shop.db";
    // PostgreSQL URLs go to libpq whole.
    db = OpenSqlite(url.substr(7));
  } else if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    db = OpenPostgres(url);
  }
  if (!db.ok()) return db;
  RETURN_IF_ERROR(Migrate(**db));
  return db;
}

}  // namespace dagamora::cloud
