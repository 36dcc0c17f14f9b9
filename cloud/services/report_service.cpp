/*
 * Every report list goes through AdminRead, which checks that the caller is the administrator,
 * turns the day range into time bounds using the store's UTC offset, and runs one repository read
 * for the caller's tenant inside a read transaction. Orders take a second read over the same
 * bounds for their lines and attach each line to its order by id. The other three lists pass a
 * repository function straight through as the read.
 */
#include "cloud/services/report_service.h"

#include <unordered_map>

#include "cloud/repository/ledger_repository.h"
#include "cloud/repository/order_repository.h"
#include "cloud/repository/session_repository.h"
#include "cloud/repository/stock_mutation_repository.h"

namespace dagamora::cloud {
namespace {

// Runs one read of the caller's store, over the times of `days`, as the
// administrator.
template <class T, class Read>
Result<T> AdminRead(Database& db, const AuthContext& ctx, const DayRange& days, Read read) {
  // The role check and the bounds conversion both run before any transaction, so a forbidden
  // caller or a range end that is not a date never reaches the database.
  RETURN_IF_ERROR(RequireAdmin(ctx));
  Result<TimeBounds> bounds = BoundsOf(days, ctx.utc_offset);
  if (!bounds.ok()) return bounds.status();
  T value;
  // The read's result is moved into `value` only on success; a failed read or transaction returns
  // its status and `value` is dropped.
  RETURN_IF_ERROR(RunInTransaction(db, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<T> found = read(tx, ctx.tenant_id, bounds->from, bounds->to);
    if (!found.ok()) return found.status();
    value = std::move(*found);
    return Status::Ok();
  }));
  return value;
}

// Orders and lines are read as two separate queries over the same bounds and joined in memory.
Result<std::vector<Order>> OrdersWithLines(Transaction& tx, int64_t tenant_id, int64_t from,
                                           int64_t to) {
  Result<std::vector<Order>> orders = order_repository::ListBetween(tx, tenant_id, from, to);
  if (!orders.ok()) return orders.status();
  auto items = order_repository::ItemsBetween(tx, tenant_id, from, to);
  if (!items.ok()) return items.status();
  // The map holds pointers into the orders vector; they stay valid only because nothing is added
  // to that vector after this point.
  std::unordered_map<int64_t, Order*> by_id;
  for (Order& order : *orders) by_id[order.id] = &order;
  for (auto& [order_id, item] : *items) {
    // A line whose order id is not among the listed orders is skipped; lines keep the order in
    // which the read returned them.
    if (auto it = by_id.find(order_id); it != by_id.end()) it->second->items.push_back(item);
  }
  return orders;
}

}  // namespace

ReportService::ReportService(Database& db) : db_(db) {}

Result<std::vector<Order>> ReportService::Orders(const AuthContext& ctx, const DayRange& days) {
  return AdminRead<std::vector<Order>>(db_, ctx, days, OrdersWithLines);
}

Result<std::vector<LedgerEntry>> ReportService::DrawerLedger(const AuthContext& ctx,
                                                             const DayRange& days) {
  return AdminRead<std::vector<LedgerEntry>>(db_, ctx, days, ledger_repository::ListDrawer);
}

Result<std::vector<CashierSession>> ReportService::Sessions(const AuthContext& ctx,
                                                            const DayRange& days) {
  return AdminRead<std::vector<CashierSession>>(db_, ctx, days, session_repository::List);
}

Result<std::vector<StockMutation>> ReportService::StockMutations(const AuthContext& ctx,
                                                                 const DayRange& days) {
  return AdminRead<std::vector<StockMutation>>(db_, ctx, days, stock_mutation_repository::List);
}

}  // namespace dagamora::cloud
