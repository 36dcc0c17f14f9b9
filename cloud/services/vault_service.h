// A store's vault: its balance (anyone of the store), capital deposits and
// the ledger (the administrator). The balance is kept beside the ledger and
// changed in the same transaction as every entry, so it always equals the
// sum of the ledger's amounts.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/services/day_range.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

class VaultService {
 public:
  explicit VaultService(Database& db, Clock clock = SystemClock());

  Result<Money> Balance(const AuthContext& ctx);
  // An "ADD_CAPITAL" entry; kInvalid unless `amount` is above 0.
  Result<LedgerEntry> Deposit(const AuthContext& ctx, Money amount, const std::string& description);
  // Newest first; only the entries of `days` when it is not empty (kInvalid
  // for an end that is no date).
  Result<std::vector<LedgerEntry>> Transactions(const AuthContext& ctx, const DayRange& days = {});

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace dagamora::cloud
