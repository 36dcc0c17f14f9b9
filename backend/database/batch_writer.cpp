/*
 * Groups rows into shared write transactions: Row opens one on first use, runs each row under a
 * savepoint, and commits once the batch has been open for options_.hold. A failed row is undone
 * alone, unless SQLite already ended the transaction or the undo fails; then the batch is dropped.
 */
#include "backend/database/batch_writer.h"

#include <sqlite3.h>

namespace dagamora {
namespace {

constexpr const char* kSavepoint = "SAVEPOINT batch_row";
constexpr const char* kRelease = "RELEASE batch_row";
// ROLLBACK TO leaves the savepoint on the stack, so RELEASE follows to pop it.
constexpr const char* kUndoRow = "ROLLBACK TO batch_row; RELEASE batch_row";

}  // namespace

BatchWriter::BatchWriter(Database& db, Options options) : db_(db), options_(options) {}

BatchWriter::Outcome BatchWriter::Row(const std::function<Status(Transaction&)>& row,
                                      Status& error) {
  if (!tx_) {
    Result<Transaction> begun = db_.Begin(Database::Mode::kWrite);
    if (!begun.ok()) {
      error = begun.status();
      return Outcome::kBatchLost;
    }
    tx_.emplace(std::move(*begun));
    // Measured after Begin returns, so time spent waiting at the write gate does not count toward
    // the hold.
    batch_start_ = std::chrono::steady_clock::now();
  }
  Status status = db_.ExecScript(kSavepoint, &*tx_);
  if (status.ok()) status = row(*tx_);
  if (status.ok()) status = db_.ExecScript(kRelease, &*tx_);
  if (!status.ok()) {
    // Some failures (a full disk, an I/O error) make SQLite roll back the whole
    // transaction; the rows before this one are then gone as well.
    if (sqlite3_get_autocommit(tx_->connection()) || !db_.ExecScript(kUndoRow, &*tx_).ok()) {
      // Destroying the Transaction rolls back and hands back its connection and write turn.
      tx_.reset();
      pending_rows_ = 0;
      error = status;
      return Outcome::kBatchLost;
    }
    error = status;
    return Outcome::kRejected;
  }
  ++pending_rows_;
  auto held = std::chrono::steady_clock::now() - batch_start_;
  // Checked only after a stored row: with hold 50 ms, a row finishing 53 ms into the batch commits
  // it.
  if (held >= options_.hold) {
    Status committed = CommitBatch();
    if (!committed.ok()) {
      error = committed;
      return Outcome::kBatchLost;
    }
  }
  return Outcome::kStored;
}

Status BatchWriter::CommitBatch() {
  Status status = tx_->Commit();
  tx_.reset();
  // A failed Commit has rolled back, so those pending rows are not counted.
  if (status.ok()) committed_rows_ += pending_rows_;
  pending_rows_ = 0;
  return status;
}

Status BatchWriter::Finish() {
  if (!tx_) return Status::Ok();
  return CommitBatch();
}

}  // namespace dagamora
