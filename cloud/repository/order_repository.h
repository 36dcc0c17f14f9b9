// A store's sales: orders, their lines and payments. Each function runs one
// statement in the handed transaction, scoped by tenant_id.
#pragma once

#include <vector>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::order_repository {

// The order row alone (not its lines); the new id.
Result<int64_t> Insert(Transaction& tx, int64_t tenant_id, const Order& order);
Status InsertItem(Transaction& tx, int64_t tenant_id, int64_t order_id, const OrderItem& item);
Status InsertPayment(Transaction& tx, int64_t tenant_id, int64_t order_id,
                     const std::string& method, Money amount, int64_t now);
// One order with its cashier's name, without lines; kNotFound when absent.
Result<Order> Get(Transaction& tx, int64_t tenant_id, int64_t order_id);
// The lines of one order, each with its order's id; in line order.
Result<std::vector<std::pair<int64_t, OrderItem>>> Items(Transaction& tx, int64_t tenant_id,
                                                         int64_t order_id);
// Orders created in [from, to) with their cashier's name, newest first,
// without lines.
Result<std::vector<Order>> ListBetween(Transaction& tx, int64_t tenant_id, int64_t from,
                                       int64_t to);
// The lines of the orders created in [from, to), each with its order's id; by
// order, in line order.
Result<std::vector<std::pair<int64_t, OrderItem>>> ItemsBetween(Transaction& tx, int64_t tenant_id,
                                                                int64_t from, int64_t to);
// Sum of final amounts of orders created in [from, to).
Result<Money> SalesBetween(Transaction& tx, int64_t tenant_id, int64_t from, int64_t to);
// Numbers of cash and non-cash orders of a user, optionally of one shift.
Result<std::pair<int64_t, int64_t>> CountByMethod(Transaction& tx, int64_t tenant_id,
                                                  int64_t user_id,
                                                  std::optional<int64_t> session_id);

}  // namespace dagamora::cloud::order_repository
