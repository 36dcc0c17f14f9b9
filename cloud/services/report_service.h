// The lists of the reports centre, for the store's administrator
// (kForbidden otherwise), each newest first with the names the screens show:
// orders with their cashier and lines, the drawer ledger, shifts, stock
// movements (with product and user names). The vault ledger is
// VaultService::Transactions.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

class ReportService {
 public:
  explicit ReportService(Database& db);

  Result<std::vector<Order>> Orders(const AuthContext& ctx);
  Result<std::vector<LedgerEntry>> DrawerLedger(const AuthContext& ctx);
  Result<std::vector<CashierSession>> Sessions(const AuthContext& ctx);
  Result<std::vector<StockMutation>> StockMutations(const AuthContext& ctx);

 private:
  Database& db_;
};

}  // namespace dagamora::cloud
