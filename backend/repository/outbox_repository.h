// Reads and writes the sales outbox (`outbox_orders`). One statement per
// method; each joins `tx` when given one, otherwise runs on any free
// connection of the pool. Safe for concurrent use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "backend/models/outbox.h"

namespace dagamora {

// A sale as it is stored, body included.
struct StoredOutboxOrder {
  int64_t id = 0;  // larger: queued later
  OutboxItem item;
  std::string body;
};

class OutboxRepository {
 public:
  explicit OutboxRepository(std::shared_ptr<Database> db) : db_(std::move(db)) {}

  Result<Transaction> Begin() { return db_->Begin(Database::Mode::kWrite); }

  // Inserts a pending sale (key, user, name, sold_at, body, final_amount;
  // queued now). Returns false, writing nothing, when the key is already
  // stored.
  Result<bool> Insert(Transaction* tx, const OutboxItem& item, const std::string& body);
  // Every sale without its body, oldest first.
  Result<std::vector<OutboxItem>> List(Transaction* tx = nullptr);
  // The sale under `key`, body included. None: the no-rows error.
  Result<StoredOutboxOrder> Get(const std::string& key, Transaction* tx = nullptr);
  // The user's oldest pending sale, body included; nullopt when there is none.
  Result<std::optional<StoredOutboxOrder>> OldestPending(int64_t user_id,
                                                         Transaction* tx = nullptr);
  // Sets the state of the sale under `key` if it is in state `from`;
  // returns whether a row changed.
  Result<bool> SetState(Transaction* tx, const std::string& key, const std::string& from,
                        const std::string& to);
  // Records a failed delivery: attempts + `add_attempts`, last_error, and the
  // state (`state`). Returns whether a row changed.
  Result<bool> RecordFailure(Transaction* tx, const std::string& key, int add_attempts,
                             const std::string& error, const std::string& state);
  // Removes the sale under `key` if it is in state `state`; returns whether it did.
  Result<bool> Remove(Transaction* tx, const std::string& key, const std::string& state);

 private:
  std::shared_ptr<Database> db_;
};

}  // namespace dagamora
