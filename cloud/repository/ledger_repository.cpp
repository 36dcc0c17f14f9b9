/*
 * Reads and writes a store's two money ledgers, drawer entries and vault entries, which share the
 * LedgerEntry shape and the ReadList mapper. The vault also has a balance row. EnsureVault creates
 * it, ApplyToVault moves it under a no-negative rule, and InsertVaultEntry records the movement.
 * For a new store, EnsureVault has to run before ApplyToVault: without the row, the UPDATE matches
 * nothing and answers nullopt, just as it does for a too-small balance.
 */
#include "cloud/repository/ledger_repository.h"

namespace dagamora::cloud::ledger_repository {
namespace {

// Expects ten columns in a fixed order, and both list queries select them that way. A failed
// query's status passes straight through.
Result<std::vector<LedgerEntry>> ReadList(Result<Rows> rows) {
  if (!rows.ok()) return rows.status();
  std::vector<LedgerEntry> list;
  for (size_t r = 0; r < rows->size(); ++r) {
    LedgerEntry e;
    e.id = rows->Int(r, 0);
    e.type = rows->Text(r, 1);
    e.amount = rows->Int(r, 2);
    e.balance_after = rows->Int(r, 3);
    e.description = rows->Text(r, 4);
    e.session_id = rows->OptInt(r, 5);
    e.order_id = rows->OptInt(r, 6);
    e.user_id = rows->Int(r, 7);
    e.username = rows->Text(r, 8);
    e.created_at = rows->Int(r, 9);
    list.push_back(std::move(e));
  }
  return list;
}

}  // namespace

// A missing session is written as 0 rather than left empty, while order_id is passed as the
// optional it is.
Status InsertDrawerEntry(Transaction& tx, int64_t tenant_id, const LedgerEntry& e) {
  return tx.Exec(
      "INSERT INTO cashier_transactions (tenant_id, session_id, user_id, type, amount, "
      "balance_after, description, order_id, created_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {tenant_id, e.session_id.value_or(0), e.user_id, e.type, e.amount, e.balance_after,
       e.description, e.order_id, e.created_at});
}

Result<std::vector<LedgerEntry>> ListDrawer(Transaction& tx, int64_t tenant_id, int64_t from,
                                            int64_t to) {
  // The range is half-open on created_at. Ties are broken by id, newest first, so the order stays
  // stable. The LEFT JOIN keeps entries whose user row is gone, and COALESCE gives them an empty
  // name.
  return ReadList(tx.Query(
      "SELECT c.id, c.type, c.amount, c.balance_after, c.description, c.session_id, c.order_id, "
      "c.user_id, COALESCE(u.username, ''), c.created_at FROM cashier_transactions c "
      "LEFT JOIN users u ON u.tenant_id = c.tenant_id AND u.id = c.user_id "
      "WHERE c.tenant_id = $1 AND c.created_at >= $2 AND c.created_at < $3 "
      "ORDER BY c.created_at DESC, c.id DESC",
      {tenant_id, from, to}));
}

Status EnsureVault(Transaction& tx, int64_t tenant_id, int64_t now) {
  return tx.Exec(
      "INSERT INTO vaults (tenant_id, balance, updated_at) VALUES ($1, 0, $2) "
      "ON CONFLICT (tenant_id) DO NOTHING",
      {tenant_id, now});
}

Result<Money> VaultBalance(Transaction& tx, int64_t tenant_id) {
  Result<Rows> rows = tx.Query("SELECT balance FROM vaults WHERE tenant_id = $1", {tenant_id});
  if (!rows.ok()) return rows.status();
  // No vault row means no rows, which is read as a balance of 0.
  return rows->empty() ? Money{0} : rows->Int(0, 0);
}

Result<std::optional<Money>> ApplyToVault(Transaction& tx, int64_t tenant_id, Money delta,
                                          int64_t now) {
  // The update applies only when the result stays non-negative. With a balance of 500, a delta of
  // -300 returns 200, while a delta of -700 would give -200, so no row is updated and nullopt
  // comes back.
  Result<Rows> rows = tx.Query(
      "UPDATE vaults SET balance = balance + $2, updated_at = $3 "
      "WHERE tenant_id = $1 AND balance + $2 >= 0 RETURNING balance",
      {tenant_id, delta, now});
  if (!rows.ok()) return rows.status();
  if (rows->empty()) return std::optional<Money>();
  return std::optional<Money>(rows->Int(0, 0));
}

Status InsertVaultEntry(Transaction& tx, int64_t tenant_id, const LedgerEntry& e) {
  // The entry's user_id is stored in the created_by column, and session_id is passed as an
  // optional.
  return tx.Exec(
      "INSERT INTO vault_transactions (tenant_id, type, amount, balance_after, description, "
      "session_id, created_by, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {tenant_id, e.type, e.amount, e.balance_after, e.description, e.session_id, e.user_id,
       e.created_at});
}

Result<std::vector<LedgerEntry>> ListVault(Transaction& tx, int64_t tenant_id, int64_t from,
                                           int64_t to) {
  return ReadList(
      tx.Query("SELECT v.id, v.type, v.amount, v.balance_after, v.description, v.session_id, NULL, "
               "v.created_by, COALESCE(u.username, ''), v.created_at FROM vault_transactions v "
               "LEFT JOIN users u ON u.tenant_id = v.tenant_id AND u.id = v.created_by "
               "WHERE v.tenant_id = $1 AND v.created_at >= $2 AND v.created_at < $3 "
               "ORDER BY v.created_at DESC, v.id DESC",
               {tenant_id, from, to}));
}

}  // namespace dagamora::cloud::ledger_repository
