#include "backend/repository/order_repository.h"

#include <optional>
#include <unordered_map>

namespace dagamora {

Result<int64_t> OrderRepository::CreateTransaction(const Order& order, const Payment& payment,
                                                   Transaction& transaction) {
  Transaction* tx = &transaction;
  Result<int64_t> order_id = db_->Insert(
      tx,
      "INSERT INTO orders (user_id, total_amount, tax_amount, discount, final_amount, status) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {order.user_id, order.total_amount, order.tax_amount, order.discount, order.final_amount,
       order.status});
  if (!order_id.ok()) return order_id;
  const std::string reference = "Order #" + std::to_string(*order_id);

  for (const OrderItem& item : order.items) {
    SqlValue product = item.product_id == 0 ? SqlValue(nullptr) : SqlValue(item.product_id);
    Result<int64_t> line = db_->Exec(
        tx,
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, price, discount, "
        "total) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {*order_id, product, item.product_name, item.quantity, item.price, item.discount,
         item.total});
    if (!line.ok()) return line.status();
    if (item.product_id != 0) {
      // Stock may go below zero: the sale happened at the counter whatever
      // the books said.
      Result<int64_t> stock =
          db_->Exec(tx, "UPDATE products SET shelf_stock = shelf_stock - ? WHERE id = ?",
                    {item.quantity, item.product_id});
      if (!stock.ok()) return stock.status();
    }
    Result<int64_t> movement = db_->Exec(
        tx,
        "INSERT INTO stock_mutations (product_id, type, from_location, to_location, quantity, "
        "reference, created_by) VALUES (?, 'SALE', 'RAK', 'CUSTOMER', ?, ?, ?)",
        {item.product_id, item.quantity, reference, order.user_id});
    if (!movement.ok()) return movement.status();
  }

  Result<int64_t> paid = db_->Exec(
      tx,
      "INSERT INTO payments (order_id, payment_method, amount_paid, change_amount, status) "
      "VALUES (?, ?, ?, ?, ?)",
      {*order_id, payment.payment_method, payment.amount_paid, payment.change_amount,
       payment.status});
  if (!paid.ok()) return paid.status();
  return order_id;
}

Result<double> OrderRepository::Sum(std::string_view sql, const std::string& key) {
  double total = 0;
  RETURN_IF_ERROR(db_->QueryRow(nullptr, sql, {key}, [&](Row& row) { total = row.Real(0); }));
  return total;
}

Result<double> OrderRepository::GetDailySales(const std::string& date) {
  return Sum(
      "SELECT COALESCE(SUM(final_amount), 0) FROM orders "
      "WHERE date(created_at, 'localtime') = ?",
      date);
}

Result<double> OrderRepository::GetDailyCashSales(const std::string& date) {
  return Sum(
      "SELECT COALESCE(SUM(p.amount_paid - p.change_amount), 0) FROM orders o "
      "JOIN payments p ON p.order_id = o.id "
      "WHERE date(o.created_at, 'localtime') = ? AND p.payment_method = 'Cash'",
      date);
}

Result<PaymentCounts> OrderRepository::GetDailyPaymentCounts(const std::string& date) {
  PaymentCounts counts;
  RETURN_IF_ERROR(db_->QueryRow(
      nullptr,
      "SELECT COALESCE(SUM(p.payment_method = 'Cash'), 0), "
      "COALESCE(SUM(p.payment_method <> 'Cash'), 0) FROM orders o "
      "JOIN payments p ON p.order_id = o.id WHERE date(o.created_at, 'localtime') = ?",
      {date}, [&](Row& row) {
        counts.cash = row.Int(0);
        counts.non_cash = row.Int(1);
      }));
  return counts;
}

Result<double> OrderRepository::GetMonthlySales(const std::string& month) {
  return Sum(
      "SELECT COALESCE(SUM(final_amount), 0) FROM orders "
      "WHERE strftime('%Y-%m', created_at, 'localtime') = ?",
      month);
}

Result<std::vector<DetailedOrder>> OrderRepository::GetOrdersWithItems() {
  Result<Transaction> tx = db_->Begin(Database::Mode::kRead);
  if (!tx.ok()) return tx.status();

  std::vector<DetailedOrder> orders;
  RETURN_IF_ERROR(
      db_->Query(&*tx,
                 "SELECT o.id, o.user_id, u.username, o.total_amount, o.tax_amount, o.discount, "
                 "o.final_amount, o.created_at, p.payment_method FROM orders o "
                 "JOIN users u ON u.id = o.user_id JOIN payments p ON p.order_id = o.id "
                 "ORDER BY o.id DESC",
                 {}, [&](Row& row) {
                   DetailedOrder o;
                   o.id = row.Int(0);
                   o.user_id = row.Int(1);
                   o.username = row.Text(2);
                   o.total_amount = row.Real(3);
                   o.tax_amount = row.Real(4);
                   o.discount = row.Real(5);
                   o.final_amount = row.Real(6);
                   o.created_at = row.Text(7);
                   o.payment_method = row.Text(8);
                   orders.push_back(std::move(o));
                 }));

  // An order joined with two payment rows is listed twice, right after each
  // other; the lines go to the first and are copied to the repeat below.
  std::unordered_map<int64_t, size_t> position;
  position.reserve(orders.size());
  for (size_t i = orders.size(); i-- > 0;) position[orders[i].id] = i;

  // Table order (no sort); lines of one order come in the order stored.
  RETURN_IF_ERROR(
      db_->Query(&*tx,
                 "SELECT order_id, IFNULL(product_id, 0), product_name, quantity, price, "
                 "IFNULL(discount, 0), total FROM order_items ORDER BY id",
                 {}, [&](Row& row) {
                   auto found = position.find(row.Int(0));
                   if (found == position.end()) return;  // an order that is not listed
                   OrderItem item;
                   item.product_id = static_cast<uint64_t>(row.Int(1));
                   item.product_name = row.Text(2);
                   item.quantity = row.Int(3);
                   item.price = row.Real(4);
                   item.discount = row.Real(5);
                   item.total = row.Real(6);
                   orders[found->second].items.push_back(std::move(item));
                 }));
  for (size_t i = 1; i < orders.size(); ++i) {
    if (orders[i].id == orders[i - 1].id) orders[i].items = orders[i - 1].items;
  }
  return orders;
}

}  // namespace dagamora
