// The two money ledgers of a store: the cashier's drawer
// (cashier_transactions) and the vault (vault_transactions), plus the vault's
// running balance. Each function runs one statement in the handed
// transaction, scoped by tenant_id.
#pragma once

#include <optional>
#include <vector>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::ledger_repository {

Status InsertDrawerEntry(Transaction& tx, int64_t tenant_id, const LedgerEntry& entry);
// Entries made in [from, to), newest first, with the cashier's name.
Result<std::vector<LedgerEntry>> ListDrawer(Transaction& tx, int64_t tenant_id, int64_t from,
                                            int64_t to);

// Creates the store's vault at 0 unless it exists.
Status EnsureVault(Transaction& tx, int64_t tenant_id, int64_t now);
// 0 when the store has no vault yet.
Result<Money> VaultBalance(Transaction& tx, int64_t tenant_id);
// Adds `delta` (signed) to the vault and answers the new balance, or nullopt
// when the balance would fall below 0 (then nothing changes). Locks the
// vault until the transaction ends.
Result<std::optional<Money>> ApplyToVault(Transaction& tx, int64_t tenant_id, Money delta,
                                          int64_t now);
Status InsertVaultEntry(Transaction& tx, int64_t tenant_id, const LedgerEntry& entry);
// Entries made in [from, to), newest first, with the author's name.
Result<std::vector<LedgerEntry>> ListVault(Transaction& tx, int64_t tenant_id, int64_t from,
                                           int64_t to);

}  // namespace dagamora::cloud::ledger_repository
