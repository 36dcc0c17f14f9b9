#include "backend/repository/vault_repository.h"

namespace dagamora {

Result<Vault> VaultRepository::GetVault(Transaction* tx) {
  Vault vault;
  RETURN_IF_ERROR(db_->QueryRow(tx, "SELECT id, balance, updated_at FROM vault WHERE id = 1", {},
                                [&](Row& row) {
                                  vault.id = row.Int(0);
                                  vault.balance = row.Real(1);
                                  vault.updated_at = row.Text(2);
                                }));
  return vault;
}

Status VaultRepository::UpdateVault(Transaction* tx, double balance) {
  Result<int64_t> changed = db_->Exec(
      tx, "UPDATE vault SET balance = ?, updated_at = CURRENT_TIMESTAMP WHERE id = 1", {balance});
  if (!changed.ok()) return changed.status();
  if (*changed == 0) return NoRows();
  return Status::Ok();
}

Status VaultRepository::RecordTransaction(Transaction* tx, const VaultTransaction& entry) {
  return db_
      ->Exec(
          tx,
          "INSERT INTO vault_transactions (type, amount, balance_after, description, created_by) "
          "VALUES (?, ?, ?, ?, ?)",
          {entry.type, entry.amount, entry.balance_after, entry.description, entry.created_by})
      .status();
}

Result<std::vector<VaultTransaction>> VaultRepository::GetTransactions(Transaction* tx) {
  std::vector<VaultTransaction> entries;
  RETURN_IF_ERROR(db_->Query(
      tx,
      "SELECT t.id, t.type, t.amount, t.balance_after, IFNULL(t.description, ''), t.created_at, "
      "t.created_by, u.username FROM vault_transactions t JOIN users u ON u.id = t.created_by "
      "ORDER BY t.id DESC",
      {}, [&](Row& row) {
        VaultTransaction e;
        e.id = row.Int(0);
        e.type = row.Text(1);
        e.amount = row.Real(2);
        e.balance_after = row.Real(3);
        e.description = row.Text(4);
        e.created_at = row.Text(5);
        e.created_by = row.Int(6);
        e.username = row.Text(7);
        entries.push_back(std::move(e));
      }));
  return entries;
}

}  // namespace dagamora
