#include "backend/services/order_service.h"

#include <cmath>
#include <initializer_list>

#include "backend/common/unicode_text.h"
#include "backend/services/vault_service.h"

namespace dagamora {
namespace {

bool AllFinite(std::initializer_list<double> amounts) {
  for (double a : amounts) {
    if (!std::isfinite(a)) return false;
  }
  return true;
}

}  // namespace

Status OrderService::CreateOrder(OrderRequest request) {
  std::string method = TrimSpace(request.payment_method);
  if (method.empty()) method = kPaymentCash;
  if (request.items.empty()) return Status::Error("order must contain at least one item");
  for (OrderItem& item : request.items) {
    item.product_name = TrimSpace(item.product_name);
    if (item.product_name.empty()) {
      return Status::Error("each order item must have a product name");
    }
  }
  // Infinity would be stored as is and NaN as NULL: refuse both before
  // anything is written, so no total or drawer balance is ever poisoned.
  bool finite = AllFinite({request.total_amount, request.tax_amount, request.discount,
                           request.final_amount, request.amount_paid, request.change_amount});
  for (const OrderItem& item : request.items) {
    finite = finite && AllFinite({item.price, item.discount, item.total});
  }
  if (!finite) return Status::Error(kInvalidAmountMessage);

  Order order = OrderFromRequest(request);
  order.status = kStatusPaid;

  Payment payment;
  payment.payment_method = method;
  payment.amount_paid = request.amount_paid;
  payment.change_amount = request.change_amount;
  payment.status = kStatusPaid;

  Result<Transaction> tx = orders_.Begin();
  if (!tx.ok()) return tx.status();
  Result<int64_t> order_id = orders_.CreateTransaction(order, payment, *tx);
  if (!order_id.ok()) return order_id.status();

  if (method == kPaymentCash) {
    Result<CashierSession> shift = sessions_.GetOpenSession(request.user_id, &*tx);
    if (shift.ok()) {
      Result<double> balance = cashier_.GetLatestBalance(shift->id, &*tx);
      if (!balance.ok()) return balance.status();
      CashierTransaction credit;
      credit.session_id = shift->id;
      credit.user_id = request.user_id;
      credit.type = kDrawerSale;
      credit.amount = request.final_amount;
      credit.balance_after = *balance + request.final_amount;
      credit.description = "Penjualan POS #Cash";
      RETURN_IF_ERROR(cashier_.RecordTransaction(&*tx, credit));
    } else if (!IsNoRows(shift.status())) {
      // Storing the sale without its drawer credit would lose cash from the
      // shift's books; the page can retry the whole sale instead.
      return shift.status();
    }
    // No open shift: the sale stands without a drawer entry.
  }
  return tx->Commit();
}

std::string OrderService::LocalNow(const char* format) const {
  std::time_t now = clock_();
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

Result<double> OrderService::GetDailySales() { return orders_.GetDailySales(LocalNow("%Y-%m-%d")); }

Result<double> OrderService::GetDailyCashSales() {
  return orders_.GetDailyCashSales(LocalNow("%Y-%m-%d"));
}

Result<PaymentCounts> OrderService::GetDailyPaymentCounts() {
  return orders_.GetDailyPaymentCounts(LocalNow("%Y-%m-%d"));
}

Result<double> OrderService::GetMonthlySales() {
  return orders_.GetMonthlySales(LocalNow("%Y-%m"));
}

}  // namespace dagamora
