// Stores sales and answers the sales reports (`orders`, `order_items`,
// `payments`, and the shelf stock and `stock_mutations` a sale moves).
// Each method joins `tx` when given one (a sale always runs in the caller's).
// Safe for concurrent use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "backend/models/order.h"
#include "backend/models/sales_report.h"

namespace dagamora {

class OrderRepository {
 public:
  explicit OrderRepository(std::shared_ptr<Database> db) : db_(std::move(db)) {}

  // A write transaction for a sale; it holds the write lock from the start.
  Result<Transaction> Begin() { return db_->Begin(Database::Mode::kWrite); }

  // Writes one sale inside `tx` (the caller commits): the order (user, the
  // four amounts, status), each of its lines (NULL product_id for product 0)
  // with its shelf-stock deduction and its "SALE" movement from "RAK" to
  // "CUSTOMER" referenced "Order #<id>", then the payment. The amounts are
  // stored as given. On error nothing of the sale stays once the transaction
  // is rolled back. Returns the new order's id.
  Result<int64_t> CreateTransaction(const Order& order, const Payment& payment, Transaction& tx);

  // The reports. `date` is a local date "YYYY-MM-DD", `month` "YYYY-MM";
  // an order belongs to the local date of its UTC created_at. A payment is
  // cash when its method is exactly "Cash".
  Result<double> GetDailySales(const std::string& date);
  // Sum of amount_paid − change_amount of the day's cash payments.
  Result<double> GetDailyCashSales(const std::string& date);
  Result<PaymentCounts> GetDailyPaymentCounts(const std::string& date);
  Result<double> GetMonthlySales(const std::string& month);

  // Every order that has a payment and a still existing cashier, newest
  // first, each with its lines in stored order. Two queries in one read
  // transaction, so a sale committed meanwhile is either whole or absent.
  Result<std::vector<DetailedOrder>> GetOrdersWithItems();

 private:
  Result<double> Sum(std::string_view sql, const std::string& key);

  std::shared_ptr<Database> db_;
};

}  // namespace dagamora
