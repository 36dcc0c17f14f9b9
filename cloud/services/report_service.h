// The lists of the reports centre, for the store's administrator
// (kForbidden otherwise), each newest first with the names the screens show:
// orders with their cashier and lines, the drawer ledger, shifts, stock
// movements (with product and user names). The vault ledger is
// VaultService::Transactions. Each list may be narrowed to a range of the
// store's days (orders with the lines of those orders only); the empty range
// answers the whole list, and a range end that is no date is kInvalid.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/day_range.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

class ReportService {
 public:
  explicit ReportService(Database& db);

  Result<std::vector<Order>> Orders(const AuthContext& ctx, const DayRange& days = {});
  Result<std::vector<LedgerEntry>> DrawerLedger(const AuthContext& ctx, const DayRange& days = {});
  // By the shift's start.
  Result<std::vector<CashierSession>> Sessions(const AuthContext& ctx, const DayRange& days = {});
  Result<std::vector<StockMutation>> StockMutations(const AuthContext& ctx,
                                                    const DayRange& days = {});

 private:
  Database& db_;
};

}  // namespace dagamora::cloud
