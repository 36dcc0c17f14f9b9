#include "backend/repository/outbox_repository.h"

namespace dagamora {
namespace {

constexpr const char* kColumns =
    "id, idempotency_key, user_id, user_name, sold_at, queued_at, state, attempts, last_error, "
    "final_amount";

OutboxItem ReadItem(Row& row) {
  OutboxItem item;
  item.idempotency_key = row.Text(1);
  item.user_id = row.Int(2);
  item.user_name = row.Text(3);
  item.sold_at = row.Text(4);
  item.queued_at = row.Text(5);
  item.state = row.Text(6);
  item.attempts = row.Int(7);
  item.last_error = row.Text(8);
  item.final_amount = row.Real(9);
  return item;
}

StoredOutboxOrder ReadStored(Row& row) {
  return StoredOutboxOrder{row.Int(0), ReadItem(row), row.Text(10)};
}

}  // namespace

Result<bool> OutboxRepository::Insert(Transaction* tx, const OutboxItem& item,
                                      const std::string& body) {
  Result<int64_t> changed = db_->Exec(
      tx,
      "INSERT INTO outbox_orders (idempotency_key, user_id, user_name, sold_at, body, state, "
      "final_amount) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (idempotency_key) DO NOTHING",
      {item.idempotency_key, item.user_id, item.user_name, item.sold_at, body, kOutboxPending,
       item.final_amount});
  if (!changed.ok()) return changed.status();
  return *changed > 0;
}

Result<std::vector<OutboxItem>> OutboxRepository::List(Transaction* tx) {
  std::vector<OutboxItem> items;
  RETURN_IF_ERROR(db_->Query(tx,
                             std::string("SELECT ") + kColumns + " FROM outbox_orders ORDER BY id",
                             {}, [&](Row& row) { items.push_back(ReadItem(row)); }));
  return items;
}

Result<StoredOutboxOrder> OutboxRepository::Get(const std::string& key, Transaction* tx) {
  StoredOutboxOrder stored;
  RETURN_IF_ERROR(db_->QueryRow(
      tx, std::string("SELECT ") + kColumns + ", body FROM outbox_orders WHERE idempotency_key = ?",
      {key}, [&](Row& row) { stored = ReadStored(row); }));
  return stored;
}

Result<std::optional<StoredOutboxOrder>> OutboxRepository::OldestPending(int64_t user_id,
                                                                         Transaction* tx) {
  std::optional<StoredOutboxOrder> stored;
  RETURN_IF_ERROR(db_->Query(tx,
                             std::string("SELECT ") + kColumns +
                                 ", body FROM outbox_orders WHERE user_id = ? AND state = ? "
                                 "ORDER BY id LIMIT 1",
                             {user_id, kOutboxPending},
                             [&](Row& row) { stored = ReadStored(row); }));
  return stored;
}

Result<bool> OutboxRepository::SetState(Transaction* tx, const std::string& key,
                                        const std::string& from, const std::string& to) {
  Result<int64_t> changed =
      db_->Exec(tx, "UPDATE outbox_orders SET state = ? WHERE idempotency_key = ? AND state = ?",
                {to, key, from});
  if (!changed.ok()) return changed.status();
  return *changed > 0;
}

Result<bool> OutboxRepository::RecordFailure(Transaction* tx, const std::string& key,
                                             int add_attempts, const std::string& error,
                                             const std::string& state) {
  Result<int64_t> changed =
      db_->Exec(tx,
                "UPDATE outbox_orders SET attempts = attempts + ?, last_error = ?, state = ? "
                "WHERE idempotency_key = ?",
                {add_attempts, error, state, key});
  if (!changed.ok()) return changed.status();
  return *changed > 0;
}

Result<bool> OutboxRepository::Remove(Transaction* tx, const std::string& key,
                                      const std::string& state) {
  Result<int64_t> changed = db_->Exec(
      tx, "DELETE FROM outbox_orders WHERE idempotency_key = ? AND state = ?", {key, state});
  if (!changed.ok()) return changed.status();
  return *changed > 0;
}

}  // namespace dagamora
