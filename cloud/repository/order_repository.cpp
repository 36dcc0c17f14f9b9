/*
 * Writes and reads a store's orders, order lines and payments. Insert returns the new order id,
 * which the caller then passes to InsertItem and InsertPayment, since each function writes only
 * its own table. Get and ListBetween share the kSelect columns and the Read mapper. Items and
 * ItemsBetween share ReadItems, which pairs each line with its order id so lines of many orders
 * can be grouped. SalesBetween and CountByMethod return aggregates over the same orders table.
 */
#include "cloud/repository/order_repository.h"

namespace dagamora::cloud::order_repository {
namespace {

// The LEFT JOIN keeps orders whose user row is missing, with an empty name. An order without
// received_at reads its created_at in that position.
constexpr const char* kSelect =
    "SELECT o.id, o.user_id, COALESCE(u.username, ''), o.session_id, o.total_amount, "
    "o.tax_amount, o.discount, o.final_amount, o.payment_method, o.amount_paid, "
    "o.change_amount, o.status, o.created_at, COALESCE(o.received_at, o.created_at) FROM orders o "
    "LEFT JOIN users u ON u.tenant_id = o.tenant_id AND u.id = o.user_id ";

// Column indexes must follow kSelect's order; adding a column means changing both together.
Order Read(const Rows& rows, size_t r) {
  Order o;
  o.id = rows.Int(r, 0);
  o.user_id = rows.Int(r, 1);
  o.username = rows.Text(r, 2);
  o.session_id = rows.OptInt(r, 3);
  o.total_amount = rows.Int(r, 4);
  o.tax_amount = rows.Int(r, 5);
  o.discount = rows.Int(r, 6);
  o.final_amount = rows.Int(r, 7);
  o.payment_method = rows.Text(r, 8);
  o.amount_paid = rows.Int(r, 9);
  o.change_amount = rows.Int(r, 10);
  o.status = rows.Text(r, 11);
  o.created_at = rows.Int(r, 12);
  o.received_at = rows.Int(r, 13);
  return o;
}

// Rows of (order_id, product_id, product_name, quantity, price, discount, total).
std::vector<std::pair<int64_t, OrderItem>> ReadItems(const Rows& rows) {
  std::vector<std::pair<int64_t, OrderItem>> items;
  items.reserve(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    OrderItem i;
    i.product_id = rows.Int(r, 1);
    i.product_name = rows.Text(r, 2);
    i.quantity = rows.Int(r, 3);
    i.price = rows.Int(r, 4);
    i.discount = rows.Int(r, 5);
    i.total = rows.Int(r, 6);
    // Column 0, order_id, becomes the pair's first element, and the rest of the row fills the
    // OrderItem.
    items.emplace_back(rows.Int(r, 0), std::move(i));
  }
  return items;
}

}  // namespace

Result<int64_t> Insert(Transaction& tx, int64_t tenant_id, const Order& o) {
  // session_id is bound as an optional, and received_at is written as given.
  return tx.Insert(
      "INSERT INTO orders (tenant_id, user_id, session_id, total_amount, tax_amount, discount, "
      "final_amount, payment_method, amount_paid, change_amount, status, created_at, received_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) RETURNING id",
      {tenant_id, o.user_id, o.session_id, o.total_amount, o.tax_amount, o.discount, o.final_amount,
       o.payment_method, o.amount_paid, o.change_amount, o.status, o.created_at, o.received_at});
}

Status InsertItem(Transaction& tx, int64_t tenant_id, int64_t order_id, const OrderItem& i) {
  return tx.Exec(
      "INSERT INTO order_items (tenant_id, order_id, product_id, product_name, quantity, price, "
      "discount, total) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {tenant_id, order_id, i.product_id, i.product_name, i.quantity, i.price, i.discount,
       i.total});
}

Status InsertPayment(Transaction& tx, int64_t tenant_id, int64_t order_id,
                     const std::string& method, Money amount, int64_t now) {
  return tx.Exec(
      "INSERT INTO payments (tenant_id, order_id, method, amount, created_at) "
      "VALUES ($1, $2, $3, $4, $5)",
      {tenant_id, order_id, method, amount, now});
}

Result<Order> Get(Transaction& tx, int64_t tenant_id, int64_t order_id) {
  // Filtering by tenant_id as well as id means another store's order id reads as absent.
  Result<Rows> rows = tx.QueryOne(std::string(kSelect) + "WHERE o.tenant_id = $1 AND o.id = $2",
                                  {tenant_id, order_id}, "Transaksi tidak ditemukan");
  if (!rows.ok()) return rows.status();
  return Read(*rows, 0);
}

Result<std::vector<std::pair<int64_t, OrderItem>>> Items(Transaction& tx, int64_t tenant_id,
                                                         int64_t order_id) {
  // Sorting by id within the one order returns lines in insertion order.
  Result<Rows> rows = tx.Query(
      "SELECT order_id, product_id, product_name, quantity, price, discount, total "
      "FROM order_items WHERE tenant_id = $1 AND order_id = $2 "
      "ORDER BY order_id, id",
      {tenant_id, order_id});
  if (!rows.ok()) return rows.status();
  return ReadItems(*rows);
}

Result<Money> SalesBetween(Transaction& tx, int64_t tenant_id, int64_t from, int64_t to) {
  // SUM over no rows is NULL, so COALESCE makes an empty range yield 0.
  Result<Rows> rows = tx.Query(
      "SELECT COALESCE(SUM(final_amount), 0) FROM orders "
      "WHERE tenant_id = $1 AND created_at >= $2 AND created_at < $3",
      {tenant_id, from, to});
  if (!rows.ok()) return rows.status();
  return rows->Int(0, 0);
}

Result<std::pair<int64_t, int64_t>> CountByMethod(Transaction& tx, int64_t tenant_id,
                                                  int64_t user_id,
                                                  std::optional<int64_t> session_id) {
  // A missing session becomes 0, and "$3 = 0" then turns the session filter off. Every method
  // other than 'Cash' counts as non-cash: orders Cash, Card and Cash give (2, 1). Both sums are
  // wrapped in COALESCE so a user with no orders gets (0, 0).
  Result<Rows> rows = tx.Query(
      "SELECT COALESCE(SUM(CASE WHEN payment_method = 'Cash' THEN 1 ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN payment_method = 'Cash' THEN 0 ELSE 1 END), 0) FROM orders "
      "WHERE tenant_id = $1 AND user_id = $2 AND ($3 = 0 OR session_id = $3)",
      {tenant_id, user_id, session_id.value_or(0)});
  if (!rows.ok()) return rows.status();
  return std::pair<int64_t, int64_t>(rows->Int(0, 0), rows->Int(0, 1));
}

Result<std::vector<Order>> ListBetween(Transaction& tx, int64_t tenant_id, int64_t from,
                                       int64_t to) {
  // Uses the same half-open range and newest-first order with an id tiebreak as the ledgers.
  Result<Rows> rows = tx.Query(std::string(kSelect) +
                                   "WHERE o.tenant_id = $1 AND o.created_at >= $2 AND "
                                   "o.created_at < $3 ORDER BY o.created_at DESC, o.id DESC",
                               {tenant_id, from, to});
  if (!rows.ok()) return rows.status();
  std::vector<Order> orders;
  orders.reserve(rows->size());
  for (size_t r = 0; r < rows->size(); ++r) orders.push_back(Read(*rows, r));
  return orders;
}

Result<std::vector<std::pair<int64_t, OrderItem>>> ItemsBetween(Transaction& tx, int64_t tenant_id,
                                                                int64_t from, int64_t to) {
  // The range applies to the order's created_at, through the join. Lines are sorted by order id
  // and then line id, not newest first as in ListBetween.
  Result<Rows> rows = tx.Query(
      "SELECT i.order_id, i.product_id, i.product_name, i.quantity, i.price, i.discount, i.total "
      "FROM orders o JOIN order_items i ON i.tenant_id = o.tenant_id AND i.order_id = o.id "
      "WHERE o.tenant_id = $1 AND o.created_at >= $2 AND o.created_at < $3 "
      "ORDER BY i.order_id, i.id",
      {tenant_id, from, to});
  if (!rows.ok()) return rows.status();
  return ReadItems(*rows);
}

}  // namespace dagamora::cloud::order_repository
