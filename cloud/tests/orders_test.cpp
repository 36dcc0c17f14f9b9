// Sales on both engines: what a sale stores, every refusal storing nothing,
// and idempotency keys.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::StoreTest;

// Every test starts with one store: an administrator, cashier "kasir1", 10 rice at 7500000, 3 soap
// at 350000 and vault capital. Each test opens its own shift.
class OrdersTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A failed base setup leaves no usable store, so creating records would only add confusing
    // failures.
    if (HasFatalFailure()) return;
    admin_ = NewStore("toko-a");
    cashier_ = NewCashier(admin_, "kasir1");
    rice_ = NewProduct(admin_, "Beras 5kg", 7500000, 10);
    soap_ = NewProduct(admin_, "Sabun", 350000, 3);
    AddCapital(admin_, 100000000);
  }

  // Everything a sale writes, to show that a refusal wrote none of it.
  std::vector<int64_t> Footprint() {
    // Eight figures, each filtered by tenant through $1: row counts of six tables, total shelf
    // stock and the shifts' cash sales. COALESCE makes a store with no shift read 0 instead of
    // NULL.
    int64_t t = admin_.tenant_id;
    return {
        Count("SELECT COUNT(*) FROM orders WHERE tenant_id = $1", t),
        Count("SELECT COUNT(*) FROM order_items WHERE tenant_id = $1", t),
        Count("SELECT COUNT(*) FROM payments WHERE tenant_id = $1", t),
        Count("SELECT COUNT(*) FROM stock_mutations WHERE tenant_id = $1", t),
        Count("SELECT COUNT(*) FROM cashier_transactions WHERE tenant_id = $1", t),
        Count("SELECT COUNT(*) FROM idempotency_keys WHERE tenant_id = $1", t),
        Count("SELECT SUM(shelf_stock) FROM products WHERE tenant_id = $1", t),
        Count("SELECT COALESCE(SUM(cash_sales), 0) FROM cashier_sessions WHERE tenant_id = $1", t)};
  }

  // Filled in SetUp and reused by every test in the fixture.
  AuthContext admin_, cashier_;
  Product rice_, soap_;
};

// Sells 2 rice and 1 soap. The payment is 20000000, and the change is whatever exceeds
// final_amount.
TEST_P(OrdersTest, CashSaleStoresOrderLinesPaymentStockAndDrawer) {
  CashierSession shift = OpenShift(cashier_, 20000000);
  OrderInput input = CashSale({{rice_.id, 2, rice_.selling_price}, {soap_.id, 1, 350000}});
  input.amount_paid = 20000000;
  input.change_amount = input.amount_paid - input.final_amount;
  Result<Order> order = orders->Create(cashier_, input);
  ASSERT_TRUE(order.ok()) << order.status().message();
  EXPECT_GT(order->id, 0);
  EXPECT_EQ(order->session_id, shift.id);
  EXPECT_EQ(order->username, "kasir1");
  ASSERT_EQ(order->items.size(), 2u);
  EXPECT_EQ(order->items[0].product_name, "Beras 5kg");  // from the catalogue, not the page

  Result<std::vector<Product>> list = products->List(cashier_);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ((*list)[0].name, "Beras 5kg");
  // 10 - 2 = 8 rice and 3 - 1 = 2 soap; the list follows creation order here.
  EXPECT_EQ((*list)[0].shelf_stock, 8);
  EXPECT_EQ((*list)[1].shelf_stock, 2);

  Result<std::optional<CashierSession>> current = sessions->Current(cashier_);
  ASSERT_TRUE(current.ok() && *current);
  // The shift counts final_amount, not amount_paid, so the change handed back is not counted as a
  // sale.
  EXPECT_EQ((*current)->cash_sales, input.final_amount);

  Result<std::vector<LedgerEntry>> drawer = reports->DrawerLedger(admin_);
  ASSERT_TRUE(drawer.ok());
  ASSERT_EQ(drawer->size(), 2u);
  EXPECT_EQ((*drawer)[0].type, "SALE");  // newest first
  EXPECT_EQ((*drawer)[0].amount, input.final_amount);
  // The drawer opened with 20000000, so after the sale it holds that plus final_amount.
  EXPECT_EQ((*drawer)[0].balance_after, 20000000 + input.final_amount);
  EXPECT_EQ((*drawer)[0].order_id, order->id);

  Result<std::vector<StockMutation>> moves = reports->StockMutations(admin_);
  ASSERT_TRUE(moves.ok());
  int sales = 0;
  // Expects one SALE mutation per order line, each moving stock from RAK to CUSTOMER and
  // referencing the order id.
  for (const StockMutation& m : *moves) {
    if (m.type != "SALE") continue;
    ++sales;
    EXPECT_EQ(m.from_location, "RAK");
    EXPECT_EQ(m.to_location, "CUSTOMER");
    EXPECT_EQ(m.reference, "ORDER #" + std::to_string(order->id));
    EXPECT_EQ(m.username, "kasir1");
  }
  EXPECT_EQ(sales, 2);

  Result<std::vector<Order>> listed = reports->Orders(admin_);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].items.size(), 2u);
  EXPECT_EQ((*listed)[0].username, "kasir1");
}

// A QRIS payment leaves cash_sales at 0, and the shift's stats count it under non-cash.
TEST_P(OrdersTest, NonCashSaleLeavesTheDrawerAlone) {
  OpenShift(cashier_, 10000000);
  OrderInput input = CashSale({{soap_.id, 1, 350000}});
  input.payment_method = "QRIS";
  ASSERT_TRUE(orders->Create(cashier_, input).ok());
  Result<std::optional<CashierSession>> current = sessions->Current(cashier_);
  ASSERT_TRUE(current.ok() && *current);
  EXPECT_EQ((*current)->cash_sales, 0);
  // Filters by the current shift's id instead of by user.
  Result<SalesStats> figures = stats->Get(cashier_, std::nullopt, (*current)->id);
  ASSERT_TRUE(figures.ok()) << figures.status().message();
  EXPECT_EQ(figures->cash_count, 0);
  EXPECT_EQ(figures->non_cash_count, 1);
}

// One way a sale must fail. It gives whether a shift must be open first, a function that spoils a
// valid input (it receives the other store's product id), the expected status code and a fragment
// of the message.
struct Refusal {
  const char* name;
  bool open_shift;
  std::function<void(OrderInput&, int64_t other_store_product)> spoil;
  StatusCode code;
  const char* message_part;
};

// After every refusal, Footprint must be unchanged, including the idempotency key table, so a
// refused sale stores no key either. The other store's stock is checked again at the end.
TEST_P(OrdersTest, RefusedSalesStoreNothing) {
  AuthContext other = NewStore("toko-b");
  Product foreign = NewProduct(other, "Punya B", 100000, 5);
  // The first row runs before any shift exists. Once a later row opens a shift, it stays open for
  // the rows after it.
  const Refusal refusals[] = {
      {"no open shift", false, [](OrderInput&, int64_t) {}, StatusCode::kConflict, "sesi"},
      {"unknown product", true, [](OrderInput& o, int64_t) { o.items[0].product_id = 999999; },
       StatusCode::kNotFound, "Produk"},
      {"another store's product", true,
       [](OrderInput& o, int64_t foreign_id) { o.items[1].product_id = foreign_id; },
       StatusCode::kNotFound, "Produk"},
      {"quantity zero", true,
       [](OrderInput& o, int64_t) {
         // The line total is zeroed with the quantity, so the line still adds up and only the
         // minimum-quantity rule fails.
         o.items[0].quantity = 0;
         o.items[0].total = 0;
       },
       StatusCode::kInvalid, "minimal 1"},
      {"line total off", true, [](OrderInput& o, int64_t) { o.items[0].total += 100; },
       StatusCode::kInvalid, "Total baris"},
      {"subtotal off", true, [](OrderInput& o, int64_t) { o.total_amount += 100; },
       StatusCode::kInvalid, "Subtotal"},
      {"cash paid short", true,
       [](OrderInput& o, int64_t) { o.amount_paid = o.final_amount - 100; }, StatusCode::kInvalid,
       "kurang"},
      {"wrong change", true,
       [](OrderInput& o, int64_t) {
         o.amount_paid = o.final_amount + 500000;
         o.change_amount = 100000;
       },
       StatusCode::kInvalid, "Kembalian"},
      {"negative discount", true,
       [](OrderInput& o, int64_t) {
         // Raising the line total by the same 100 keeps the line arithmetic consistent, so the
         // refusal comes only from the discount's sign.
         o.items[0].discount = -100;
         o.items[0].total += 100;
       },
       StatusCode::kInvalid, "diskon"},
      {"empty cart", true, [](OrderInput& o, int64_t) { o.items.clear(); }, StatusCode::kInvalid,
       "kosong"},
      // The second line fails after the first took its stock: all of it goes back.
      {"more than the shelf holds", true,
       [](OrderInput& o, int64_t) {
         // Soap holds 3, so 4 fails. The totals and payment are recomputed so that every figure
         // agrees and only stock is short. The rice line is handled first and has already taken
         // its unit, which must be put back.
         o.items[1].quantity = 4;
         o.items[1].total = o.items[1].price * 4;
         o.total_amount = o.items[0].total + o.items[1].total;
         o.final_amount = o.amount_paid = o.total_amount;
       },
       StatusCode::kConflict, "Stok Sabun"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    Result<std::optional<CashierSession>> current = sessions->Current(cashier_);
    ASSERT_TRUE(current.ok());
    // Opens a shift only if none is open yet, so one shift serves all remaining rows.
    if (refusal.open_shift && !*current) OpenShift(cashier_, 1000000);
    std::vector<int64_t> before = Footprint();
    OrderInput input = CashSale({{rice_.id, 1, rice_.selling_price}, {soap_.id, 1, 350000}});
    refusal.spoil(input, foreign.id);
    // Each refusal uses its own key, so no row can be answered by replaying another row's request.
    Result<Order> order = orders->Create(cashier_, input, std::string("key-") + refusal.name);
    ASSERT_FALSE(order.ok());
    EXPECT_EQ(order.status().code(), refusal.code) << order.status().message();
    EXPECT_NE(order.status().message().find(refusal.message_part), std::string::npos)
        << order.status().message();
    EXPECT_EQ(Footprint(), before);
  }
  // The other store's product was named in one refused sale, yet its stock stays at 5.
  EXPECT_EQ(Count("SELECT SUM(shelf_stock) FROM products WHERE tenant_id = $1", other.tenant_id),
            5);
}

// The same key and the same body give back the first order. Rice stock drops from 10 to 9 only
// once.
TEST_P(OrdersTest, SameKeyAndBodyAnswersTheFirstSaleOnce) {
  OpenShift(cashier_, 1000000);
  OrderInput input = CashSale({{rice_.id, 1, rice_.selling_price}});
  Result<Order> first = orders->Create(cashier_, input, "checkout-1");
  Result<Order> again = orders->Create(cashier_, input, "checkout-1");
  ASSERT_TRUE(first.ok() && again.ok()) << again.status().message();
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->items.size(), 1u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE tenant_id = $1", admin_.tenant_id), 1);
  EXPECT_EQ(Count("SELECT shelf_stock FROM products WHERE tenant_id = $1 AND name = 'Beras 5kg'",
                  admin_.tenant_id),
            9);

  // Same key with a different body (100000 more paid, with matching change) is refused as kInvalid
  // rather than replayed.
  OrderInput changed = input;
  changed.amount_paid += 100000;
  changed.change_amount = 100000;
  Result<Order> clash = orders->Create(cashier_, changed, "checkout-1");
  EXPECT_EQ(clash.status().code(), StatusCode::kInvalid);

  // Another store may use the same key for its own sale.
  AuthContext other = NewStore("toko-b");
  AuthContext other_cashier = NewCashier(other, "kasir1");
  Product other_rice = NewProduct(other, "Beras", 100000, 5);
  AddCapital(other, 1000000);
  OpenShift(other_cashier, 1000000);
  Result<Order> theirs =
      orders->Create(other_cashier, CashSale({{other_rice.id, 1, 100000}}), "checkout-1");
  ASSERT_TRUE(theirs.ok()) << theirs.status().message();
  EXPECT_NE(theirs->id, first->id);

  // After the window the key is free again.
  Advance(kIdempotencyWindow + 1);
  Result<Order> later = orders->Create(cashier_, input, "checkout-1");
  ASSERT_TRUE(later.ok()) << later.status().message();
  EXPECT_NE(later->id, first->id);
}

// Eight threads send one key at once. Every thread must succeed with the same order id, and the
// store ends with one order and one rice price in cash_sales.
TEST_P(OrdersTest, ConcurrentRequestsWithOneKeyStoreOneSale) {
  OpenShift(cashier_, 1000000);
  OrderInput input = CashSale({{rice_.id, 1, rice_.selling_price}});
  constexpr int kThreads = 8;
  std::vector<int64_t> ids(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Result<Order> order = orders->Create(cashier_, input, "same-moment");
      EXPECT_TRUE(order.ok()) << order.status().message();
      if (order.ok()) ids[t] = order->id;
    });
  }
  for (auto& thread : threads) thread.join();
  // Each stored id is compared with thread 0's, so a second order created by any thread shows up
  // here.
  for (int64_t id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE tenant_id = $1", admin_.tenant_id), 1);
  EXPECT_EQ(Count("SELECT cash_sales FROM cashier_sessions WHERE tenant_id = $1", admin_.tenant_id),
            rice_.selling_price);
}

// A sale kept on a terminal while the service was unreachable arrives late
// with its time of sale: it is dated then, within limits, and keeps the time
// the service stored it.
TEST_P(OrdersTest, LateSaleKeepsItsTimeOfSale) {
  OpenShift(cashier_, 1000000);
  // The clock is read once; these Create calls do not move it, so received_at must equal this
  // value in every case.
  const int64_t now = now_.load();
  // sold_at is the terminal's time of sale; dated is the expected created_at, which is only
  // meaningful when stored is true.
  struct Case {
    const char* name;
    int64_t sold_at;
    bool stored;
    int64_t dated;
  } cases[] = {
      {"an hour ago", now - 3600, true, now - 3600},
      {"six days ago", now - 6 * 86400, true, now - 6 * 86400},
      {"two minutes ahead: a fast terminal clock", now + 120, true, now},
      {"a day ahead: a wrong terminal clock", now + 86400, true, now},
      {"eight days ago", now - 8 * 86400, false, 0},
  };
  // Past times within the cases' reach are kept as given, future times are pulled back to now, and
  // eight days ago is refused with nothing written.
  for (const Case& c : cases) {
    std::vector<int64_t> before = Footprint();
    OrderInput input = CashSale({{rice_.id, 1, rice_.selling_price}});
    input.sold_at = c.sold_at;
    // Each case uses its own key so the cases do not replay one another.
    Result<Order> order = orders->Create(cashier_, input, std::string("late-") + c.name);
    if (!c.stored) {
      EXPECT_EQ(order.status().code(), StatusCode::kInvalid) << c.name;
      EXPECT_EQ(Footprint(), before) << c.name;
      continue;
    }
    ASSERT_TRUE(order.ok()) << c.name << ": " << order.status().message();
    EXPECT_EQ(order->created_at, c.dated) << c.name;
    EXPECT_EQ(order->received_at, now) << c.name;
    const int64_t t = admin_.tenant_id;
    const std::string id = std::to_string(order->id);
    // The payment and the order's earliest stock mutation carry the time of sale, not the time of
    // receipt.
    EXPECT_EQ(Count("SELECT created_at FROM payments WHERE tenant_id = $1 AND order_id = " + id, t),
              c.dated)
        << c.name;
    EXPECT_EQ(Count("SELECT MIN(created_at) FROM stock_mutations WHERE tenant_id = $1 AND "
                    "reference = 'ORDER #" + id + "'", t),
              c.dated)
        << c.name;
    // The drawer's line is when the money reached the shift's figures: now.
    EXPECT_EQ(Count("SELECT created_at FROM cashier_transactions WHERE tenant_id = $1 AND "
                    "order_id = " + id, t),
              now)
        << c.name;
  }

  // A resend (its answer was lost) replays the first sale; another time of
  // sale under the same key is another request.
  OrderInput input = CashSale({{rice_.id, 1, rice_.selling_price}});
  input.sold_at = now - 3600;
  // "late-an hour ago" was already used by the first loop case with the same sold_at, so this is a
  // replay of that stored order.
  Result<Order> first = orders->Create(cashier_, input, "late-an hour ago");
  ASSERT_TRUE(first.ok()) << first.status().message();
  EXPECT_EQ(first->created_at, now - 3600);
  // Moving sold_at by one second makes a different body under the same key, so the request is
  // refused rather than replayed.
  input.sold_at = now - 3599;
  EXPECT_EQ(orders->Create(cashier_, input, "late-an hour ago").status().code(),
            StatusCode::kInvalid);

  // Days later, a resend of a stored sale is still answered with that sale.
  Advance(7 * 86400 - 60);
  input.sold_at = now - 3600;
  Result<Order> week_later = orders->Create(cashier_, input, "late-an hour ago");
  ASSERT_TRUE(week_later.ok()) << week_later.status().message();
  EXPECT_EQ(week_later->id, first->id);

  Result<std::vector<Order>> listed = reports->Orders(admin_);
  ASSERT_TRUE(listed.ok());
  // The loop stored four orders; the replays added none.
  EXPECT_EQ(listed->size(), 4u);
}

INSTANTIATE_ON_BOTH_ENGINES(OrdersTest);

}  // namespace
}  // namespace dagamora::cloud
