/*
 * Tests order creation through the Store fixture's orders_service against a real database,
 * checking each effect by reading the tables back with SQL rather than through service getters.
 * Line builds one order line whose total is price times quantity, and Rows turns a query into a
 * table of text cells so that a whole table can be compared at once. The tests cover the rows a
 * sale writes, how the payment method and the open shifts decide a drawer credit, which requests
 * are refused without writing anything, and that a failure in any one statement undoes the whole
 * sale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/store_fixture.h"

namespace dagamora {
namespace {

using testing::kAdmin;
using testing::kKasir;
using testing::SaleRequest;
using testing::Store;

// The total is precomputed as price × quantity and discount keeps its default; tests that need
// other values overwrite the fields afterwards, as the first test does for its first line.
OrderItem Line(uint64_t product, const std::string& name, int64_t quantity, double price) {
  OrderItem item;
  item.product_id = product;
  item.product_name = name;
  item.quantity = quantity;
  item.price = price;
  item.total = price * quantity;
  return item;
}

// Reads the first `columns` columns of each row as text, with NULL shown as "NULL", and REAL
// columns come back like "32500.0". A failing query is only a non-fatal failure naming the SQL,
// and the rows gathered so far are returned, so the caller's comparison fails too instead of the
// test stopping.
std::vector<std::vector<std::string>> Rows(Store& store, const std::string& sql, int columns) {
  std::vector<std::vector<std::string>> rows;
  Status s = store.db->Query(nullptr, sql, {}, [&](Row& r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back(r.IsNull(c) ? "NULL" : r.Text(c));
    rows.push_back(row);
  });
  EXPECT_TRUE(s.ok()) << sql << ": " << s.message();
  return rows;
}

using Table = std::vector<std::vector<std::string>>;

TEST(OrderTest, ASaleWritesEveryRowItOwes) {
  Store store;
  ASSERT_TRUE(store.vault.AddCapital(100000, kAdmin, "modal").ok());
  ASSERT_TRUE(store.sessions.OpenSession(kKasir, 100000, "{}").ok());
  // Moves the orders AUTOINCREMENT counter to 41 so this sale gets id 42, a value that cannot be
  // confused with a line id or user id in order_id columns or in the "Order #42" reference.
  store.Sql(
      "DELETE FROM sqlite_sequence WHERE name = 'orders';"
      "INSERT INTO sqlite_sequence (name, seq) VALUES ('orders', 41)");

  OrderRequest r;
  r.user_id = kKasir;
  r.total_amount = 32500;
  r.tax_amount = 3250;
  r.discount = 500;
  // 32500 + 3250 tax − 500 discount = 35250, and change is 50000 − 35250 = 14750. The expected
  // rows show these header amounts stored as sent, not recomputed from the lines.
  r.final_amount = 35250;
  r.payment_method = "  Cash ";
  r.amount_paid = 50000;
  r.change_amount = 14750;
  // Product id 0 is expected as NULL in order_items but as 0 in stock_mutations; the padded name
  // and payment method are expected to be stored trimmed.
  r.items = {Line(1, "Indomie Goreng", 60, 3500), Line(0, "  Teh  ", 2, 3000),
             Line(2, "Gula Pasir", 1, 9500)};
  r.items[0].discount = 100;
  // 60 × 3500 − 100 = 209900, and this given line total is what gets stored.
  r.items[0].total = 209900;
  ASSERT_TRUE(store.orders_service.CreateOrder(r).ok());

  EXPECT_EQ(Rows(store,
                 "SELECT id, user_id, total_amount, tax_amount, discount, final_amount, "
                 "status FROM orders",
                 7),
            (Table{{"42", "2", "32500.0", "3250.0", "500.0", "35250.0", "Paid"}}));
  EXPECT_EQ(Rows(store,
                 "SELECT order_id, product_id, product_name, quantity, price, discount, "
                 "total FROM order_items ORDER BY id",
                 7),
            (Table{{"42", "1", "Indomie Goreng", "60", "3500.0", "100.0", "209900.0"},
                   {"42", "NULL", "Teh", "2", "3000.0", "0.0", "6000.0"},
                   {"42", "2", "Gula Pasir", "1", "9500.0", "0.0", "9500.0"}}));
  EXPECT_EQ(Rows(store,
                 "SELECT order_id, payment_method, amount_paid, change_amount, status "
                 "FROM payments",
                 5),
            (Table{{"42", "Cash", "50000.0", "14750.0", "Paid"}}));
  // Only the shelf moves, and it may go below zero.
  EXPECT_EQ(Rows(store, "SELECT id, shelf_stock, warehouse_stock FROM products ORDER BY id", 3),
            (Table{{"1", "-10", "100"}, {"2", "19", "50"}}));
  // Every line, including the product 0 line with no products row, gets a SALE movement from RAK
  // to CUSTOMER. Each carries the order reference and the selling user, id 2.
  EXPECT_EQ(Rows(store,
                 "SELECT product_id, type, from_location, to_location, quantity, "
                 "reference, created_by FROM stock_mutations ORDER BY id",
                 7),
            (Table{{"1", "SALE", "RAK", "CUSTOMER", "60", "Order #42", "2"},
                   {"0", "SALE", "RAK", "CUSTOMER", "2", "Order #42", "2"},
                   {"2", "SALE", "RAK", "CUSTOMER", "1", "Order #42", "2"}}));
  // The drawer balance is the 100000 opened into the shift plus final_amount 35250 = 135250;
  // amount_paid does not enter it.
  EXPECT_EQ(Rows(store,
                 "SELECT type, amount, balance_after, description FROM "
                 "cashier_transactions WHERE type = 'SALE'",
                 4),
            (Table{{"SALE", "35250.0", "135250.0", "Penjualan POS #Cash"}}));
}

TEST(OrderTest, PaymentMethodAndTheDrawer) {
  // stored is the expected payments.payment_method, and drawer_credit says whether the seller's
  // shift should get a SALE credit.
  struct Case {
    const char* name;
    const char* method;
    bool open_shift;
    const char* stored;
    bool drawer_credit;
  } cases[] = {
      {"cash into an open shift", "Cash", true, "Cash", true},
      {"blank method is cash", "  ", true, "Cash", true},
      {"empty method is cash", "", true, "Cash", true},
      {"lower-case cash is not cash", "cash", true, "cash", false},
      {"QRIS", "QRIS", true, "QRIS", false},
      {"cash without a shift", "Cash", false, "Cash", false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh store, so no rows or shifts carry over between cases.
    Store store;
    ASSERT_TRUE(store.vault.AddCapital(150000, kAdmin, "modal").ok());
    if (c.open_shift) ASSERT_TRUE(store.sessions.OpenSession(kKasir, 150000, "{}").ok());
    // Another cashier's shift must never receive this sale.
    ASSERT_TRUE(store.sessions.OpenSession(kAdmin, 0, "{}").ok());
    Status s = store.orders_service.CreateOrder(SaleRequest(kKasir, 25000, c.method));
    ASSERT_TRUE(s.ok()) << c.name << ": " << s.message();
    EXPECT_EQ(Rows(store, "SELECT payment_method FROM payments", 1), (Table{{c.stored}})) << c.name;
    Table credits = Rows(store,
                         "SELECT user_id, amount, balance_after FROM cashier_transactions "
                         "WHERE type = 'SALE'",
                         3);
    if (c.drawer_credit) {
      // 150000 opening + 25000 = 175000, credited to user 2's shift and not to the admin shift
      // opened alongside it.
      EXPECT_EQ(credits, (Table{{"2", "25000.0", "175000.0"}})) << c.name;
    } else {
      EXPECT_TRUE(credits.empty()) << c.name;
    }
  }
}

TEST(OrderTest, RefusedRequestsWriteNothing) {
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    OrderRequest request;
    const char* error;
  } cases[] = {
      {"no lines",
       [] {
         // Each request is built by a lambda that runs at once, so every case starts from the same
         // fixture request with one field broken.
         auto r = SaleRequest(kKasir, 1000);
         r.items.clear();
         return r;
       }(),
       "order must contain at least one item"},
      {"blank name on the second line",
       [] {
         auto r = SaleRequest(kKasir, 1000, "Cash", 3);
         r.items[1].product_name = " \t";
         return r;
       }(),
       "each order item must have a product name"},
      {"name of Unicode blanks only (no-break, ideographic)",
       [] {
         auto r = SaleRequest(kKasir, 1000);
         r.items[0].product_name = "\xC2\xA0 \xE3\x80\x80";
         return r;
       }(),
       "each order item must have a product name"},
      {"infinite total",
       [&] {
         auto r = SaleRequest(kKasir, 1000);
         r.final_amount = kInf;
         return r;
       }(),
       "jumlah uang tidak valid"},
      {"NaN line price",
       [] {
         auto r = SaleRequest(kKasir, 1000);
         r.items[0].price = std::nan("");
         return r;
       }(),
       "jumlah uang tidak valid"},
  };
  for (const auto& c : cases) {
    Store store;
    ASSERT_TRUE(store.sessions.OpenSession(kKasir, 0, "{}").ok());
    // The snapshot is taken after the session opens, so only writes made by CreateOrder could make
    // it differ.
    std::string before = store.Snapshot();
    EXPECT_EQ(store.orders_service.CreateOrder(c.request).message(), c.error) << c.name;
    EXPECT_EQ(store.Snapshot(), before) << c.name;
  }
}

// Each statement of a sale is refused in turn; the sale must leave nothing:
// no order, lines, stock change, movement, payment or drawer credit.
TEST(OrderTest, AFailingStatementRollsBackTheWholeSale) {
  // fault is SQL creating a trigger that aborts with the message 'refused' at one chosen statement
  // of the sale.
  struct Case {
    const char* name;
    const char* fault;
  } cases[] = {
      {"order insert",
       "CREATE TRIGGER f BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'refused'); END"},
      {"third line",
       "CREATE TRIGGER f BEFORE INSERT ON order_items WHEN NEW.product_name = 'L3' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
      {"stock update",
       "CREATE TRIGGER f BEFORE UPDATE ON products WHEN NEW.id = 2 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
      {"movement",
       "CREATE TRIGGER f BEFORE INSERT ON stock_mutations WHEN NEW.quantity = 3 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
      {"payment",
       "CREATE TRIGGER f BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'refused'); END"},
      {"drawer credit",
       "CREATE TRIGGER f BEFORE INSERT ON cashier_transactions "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
  };
  for (const auto& c : cases) {
    Store store;
    ASSERT_TRUE(store.sessions.OpenSession(kKasir, 0, "{}").ok());
    // The trigger is created before the snapshot, so it is part of the baseline that must come
    // back unchanged.
    store.Sql(c.fault);
    std::string before = store.Snapshot();
    OrderRequest r = SaleRequest(kKasir, 9000, "Cash");
    // Product 1 is sold twice, by L1 and L3. The triggers single out L3 by name, the stock update
    // of L2's product 2, and L3's movement by its quantity 3. The header amount 9000 need not
    // match the lines' 6000.
    r.items = {Line(1, "L1", 1, 1000), Line(2, "L2", 2, 1000), Line(1, "L3", 3, 1000)};
    // The trigger's RAISE text is expected to come back as the status message unchanged.
    EXPECT_EQ(store.orders_service.CreateOrder(r).message(), "refused") << c.name;
    EXPECT_EQ(store.Snapshot(), before) << c.name;
  }
}

}  // namespace
}  // namespace dagamora
