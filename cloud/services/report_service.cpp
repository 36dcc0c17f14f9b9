#include "cloud/services/report_service.h"

#include <unordered_map>

#include "cloud/repository/ledger_repository.h"
#include "cloud/repository/order_repository.h"
#include "cloud/repository/session_repository.h"
#include "cloud/repository/stock_mutation_repository.h"

namespace dagamora::cloud {
namespace {

// Runs one read of the caller's store as the administrator.
template <class T, class Read>
Result<T> AdminRead(Database& db, const AuthContext& ctx, Read read) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  T value;
  RETURN_IF_ERROR(RunInTransaction(db, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<T> found = read(tx, ctx.tenant_id);
    if (!found.ok()) return found.status();
    value = std::move(*found);
    return Status::Ok();
  }));
  return value;
}

Result<std::vector<Order>> OrdersWithLines(Transaction& tx, int64_t tenant_id) {
  Result<std::vector<Order>> orders = order_repository::List(tx, tenant_id);
  if (!orders.ok()) return orders.status();
  auto items = order_repository::Items(tx, tenant_id, 0);
  if (!items.ok()) return items.status();
  std::unordered_map<int64_t, Order*> by_id;
  for (Order& order : *orders) by_id[order.id] = &order;
  for (auto& [order_id, item] : *items) {
    if (auto it = by_id.find(order_id); it != by_id.end()) it->second->items.push_back(item);
  }
  return orders;
}

}  // namespace

ReportService::ReportService(Database& db) : db_(db) {}

Result<std::vector<Order>> ReportService::Orders(const AuthContext& ctx) {
  return AdminRead<std::vector<Order>>(db_, ctx, OrdersWithLines);
}

Result<std::vector<LedgerEntry>> ReportService::DrawerLedger(const AuthContext& ctx) {
  return AdminRead<std::vector<LedgerEntry>>(db_, ctx, ledger_repository::ListDrawer);
}

Result<std::vector<CashierSession>> ReportService::Sessions(const AuthContext& ctx) {
  return AdminRead<std::vector<CashierSession>>(db_, ctx, session_repository::List);
}

Result<std::vector<StockMutation>> ReportService::StockMutations(const AuthContext& ctx) {
  return AdminRead<std::vector<StockMutation>>(db_, ctx, stock_mutation_repository::List);
}

}  // namespace dagamora::cloud
