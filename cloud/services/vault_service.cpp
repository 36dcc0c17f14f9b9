/*
 * Each call checks the caller's role first, then runs its database work through RunInTransaction.
 * Balance and Transactions use read transactions. Deposit uses a write transaction that creates
 * the vault row if needed, moves its balance and appends the ledger entry together. Results are
 * copied out of the lambdas into locals and returned only after the transaction has committed.
 */
#include "cloud/services/vault_service.h"

#include "cloud/repository/ledger_repository.h"

namespace dagamora::cloud {

VaultService::VaultService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<Money> VaultService::Balance(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  Money balance = 0;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<Money> found = ledger_repository::VaultBalance(tx, ctx.tenant_id);
    if (!found.ok()) return found.status();
    balance = *found;
    return Status::Ok();
  }));
  return balance;
}

Result<LedgerEntry> VaultService::Deposit(const AuthContext& ctx, Money amount,
                                          const std::string& description) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  // Checked before any transaction is begun, so a zero or negative amount never reaches the
  // database.
  if (amount <= 0) return Status::Error(StatusCode::kInvalid, "Jumlah setoran harus lebih dari 0");
  LedgerEntry entry;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // Taken inside the unit, so a run repeated after a clash stamps the vault and the entry with
    // its own time.
    int64_t now = clock_();
    RETURN_IF_ERROR(ledger_repository::EnsureVault(tx, ctx.tenant_id, now));
    Result<std::optional<Money>> balance =
        ledger_repository::ApplyToVault(tx, ctx.tenant_id, amount, now);
    if (!balance.ok()) return balance.status();
    // An empty optional means the vault row was not updated; returning an error rolls back the
    // unit instead of logging an entry.
    if (!*balance) return Status::Error("saldo brankas tidak bisa diperbarui");
    // Reset on every run, because RunInTransaction may repeat the unit and no field may carry over
    // from an earlier attempt.
    entry = LedgerEntry{};
    entry.type = "ADD_CAPITAL";
    entry.description = description.empty() ? "Tambah modal" : description;
    entry.amount = amount;
    entry.balance_after = **balance;
    entry.user_id = ctx.user_id;
    entry.username = ctx.username;
    entry.created_at = now;
    return ledger_repository::InsertVaultEntry(tx, ctx.tenant_id, entry);
  }));
  return entry;
}

Result<std::vector<LedgerEntry>> VaultService::Transactions(const AuthContext& ctx,
                                                            const DayRange& days) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  // Resolved before the transaction, so a bad day range fails as kInvalid without leasing a
  // connection.
  Result<TimeBounds> bounds = BoundsOf(days, ctx.utc_offset);
  if (!bounds.ok()) return bounds.status();
  std::vector<LedgerEntry> list;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<LedgerEntry>> found =
        ledger_repository::ListVault(tx, ctx.tenant_id, bounds->from, bounds->to);
    if (!found.ok()) return found.status();
    list = std::move(*found);
    return Status::Ok();
  }));
  return list;
}

}  // namespace dagamora::cloud
