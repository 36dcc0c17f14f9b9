// Sales: storing a finished sale, and the local sales reports.
//
// A sale is one write transaction: the order, its lines, the shelf stock and
// movements, the payment and, for a cash sale while the cashier has an open
// shift, the "SALE" credit of that shift's drawer ledger. The shift lookup,
// the latest drawer balance and the credit are read and written inside that
// transaction, which holds the write lock from its start, so a sale and its
// drawer credit exist together or not at all and two cash sales at the same
// moment never build on the same balance.
//
// The amounts are taken as the page computed them; the host neither prices,
// recomputes nor checks stock.
//
// Stateless apart from the clock given at construction; safe for concurrent use.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "backend/models/order.h"
#include "backend/models/sales_report.h"
#include "backend/repository/cashier_repository.h"
#include "backend/repository/order_repository.h"
#include "backend/repository/session_repository.h"

namespace dagamora {

class OrderService {
 public:
  // Returns the current time; reports take today and this month from it in
  // the host's local time zone.
  using Clock = std::function<std::time_t()>;

  OrderService(
      OrderRepository& orders, SessionRepository& sessions, CashierRepository& cashier,
      Clock clock = [] { return std::time(nullptr); })
      : orders_(orders), sessions_(sessions), cashier_(cashier), clock_(std::move(clock)) {}

  // Stores the sale. A blank payment method is "Cash"; only exactly "Cash"
  // is cash. Fails with "order must contain at least one item", "each order
  // item must have a product name" (names are stored trimmed), or the
  // database's error; on any error nothing of the sale is written.
  Status CreateOrder(OrderRequest request);

  Result<double> GetDailySales();
  Result<double> GetDailyCashSales();
  Result<PaymentCounts> GetDailyPaymentCounts();
  Result<double> GetMonthlySales();
  Result<std::vector<DetailedOrder>> GetDetailedSales() { return orders_.GetOrdersWithItems(); }

 private:
  // `format` applied to the clock's time in the local zone.
  std::string LocalNow(const char* format) const;

  OrderRepository& orders_;
  SessionRepository& sessions_;
  CashierRepository& cashier_;
  Clock clock_;
};

}  // namespace dagamora
