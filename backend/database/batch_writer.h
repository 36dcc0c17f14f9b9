// Writes many independent rows in few transactions, so that a bulk load
// pays one commit per batch instead of one per row, while each row keeps the
// effect it would have on its own: a row whose statements all succeed stays,
// a row with a failing statement leaves nothing of itself (it runs under a
// savepoint), and the batch goes on with the next row.
//
// Sharing the database with other writers: a batch holds the write lock for
// at most about `hold` (plus its commit). Writers that asked meanwhile are
// queued at the database's write gate, first come first served, ahead of the
// next batch, so they go in as soon as it commits. A sale arriving during an
// import therefore waits about one batch, never the whole import, and never
// runs into the timeout. (No pause between batches: since the gate, one no
// longer shortens the longest sale wait measurably, and it slows the import.)
//
// Thread safety: one BatchWriter belongs to one thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "backend/database/database.h"

namespace dagamora {

class BatchWriter {
 public:
  struct Options {
    std::chrono::milliseconds hold{50};
  };

  enum class Outcome {
    kStored,     // the row's statements are in the batch
    kRejected,   // the row failed and was undone; the batch goes on
    kBatchLost,  // the batch itself failed: rows since the last commit are gone
  };

  BatchWriter(Database& db, Options options);
  explicit BatchWriter(Database& db) : BatchWriter(db, Options{}) {}
  // An unfinished batch is rolled back.
  ~BatchWriter() = default;

  // Runs `row` with the batch's transaction. `error` receives the row's error
  // (kRejected) or the batch's (kBatchLost).
  Outcome Row(const std::function<Status(Transaction&)>& row, Status& error);

  // Commits the rows stored since the last commit.
  Status Finish();

  // Rows stored and committed so far.
  int64_t committed_rows() const { return committed_rows_; }

 private:
  Status CommitBatch();

  Database& db_;
  Options options_;
  std::optional<Transaction> tx_;
  std::chrono::steady_clock::time_point batch_start_;
  int64_t pending_rows_ = 0;
  int64_t committed_rows_ = 0;
};

}  // namespace dagamora
