// Money invariants under concurrency, on both engines: eight clients sell
// into four open shifts of one store while the stock runs out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::StoreTest;

class ConcurrencyTest : public StoreTest {};

TEST_P(ConcurrencyTest, EightClientsFourShiftsStockRunningOut) {
  AuthContext admin = NewStore("toko-a");
  AddCapital(admin, 100000000);
  std::vector<AuthContext> cashiers;
  for (int i = 0; i < 4; ++i) {
    cashiers.push_back(NewCashier(admin, "kasir" + std::to_string(i)));
    OpenShift(cashiers.back(), 10000000);
  }
  constexpr int64_t kStock = 40;
  Product a = NewProduct(admin, "Kopi", 300000, kStock);
  Product b = NewProduct(admin, "Gula", 150000, kStock);

  constexpr int kClients = 8, kAttempts = 15;
  std::atomic<int> sold{0}, refused{0}, failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      const AuthContext& who = cashiers[c % 4];
      for (int i = 0; i < kAttempts; ++i) {
        // Lines in both orders, so two sales lock the same rows.
        std::vector<testing::Line> lines = {{a.id, 1, 300000}, {b.id, 2, 150000}};
        if (c % 2) std::swap(lines[0], lines[1]);
        std::string key = i % 3 == 0 ? "k" + std::to_string(c) + "-" + std::to_string(i) : "";
        Result<Order> order = orders->Create(who, CashSale(lines), key);
        if (order.ok() && !key.empty()) {
          // A repeated key answers the same sale.
          Result<Order> again = orders->Create(who, CashSale(lines), key);
          EXPECT_TRUE(again.ok() && again->id == order->id);
        }
        if (order.ok())
          ++sold;
        else if (order.status().code() == StatusCode::kConflict)
          ++refused;
        else {
          ++failed;
          ADD_FAILURE() << order.status().message();
        }
      }
    });
  }
  for (auto& client : clients) client.join();

  int64_t t = admin.tenant_id;
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(sold.load(), kStock / 2);  // Gula (2 a sale) runs out first
  EXPECT_EQ(refused.load(), kClients * kAttempts - kStock / 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE tenant_id = $1", t), sold.load());
  EXPECT_EQ(Count("SELECT MIN(shelf_stock) FROM products WHERE tenant_id = $1", t), 0);
  EXPECT_EQ(Count("SELECT SUM(shelf_stock) FROM products WHERE tenant_id = $1", t),
            2 * kStock - 3 * sold.load());
  EXPECT_EQ(Count("SELECT SUM(quantity) FROM stock_mutations WHERE tenant_id = $1 "
                  "AND type = 'SALE'",
                  t),
            3 * sold.load());
  // Every drawer: its running balance is its start plus its sales, and its
  // ledger adds up to it.
  EXPECT_EQ(
      Count("SELECT COALESCE(SUM(cash_sales), 0) FROM cashier_sessions WHERE tenant_id = $1", t),
      sold.load() * 600000);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cashier_sessions s WHERE s.tenant_id = $1 AND "
                  "s.start_amount + s.cash_sales <> (SELECT SUM(c.amount) FROM "
                  "cashier_transactions c WHERE c.tenant_id = s.tenant_id AND c.session_id = s.id)",
                  t),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cashier_sessions s WHERE s.tenant_id = $1 AND "
                  "s.start_amount + s.cash_sales <> (SELECT MAX(c.balance_after) FROM "
                  "cashier_transactions c WHERE c.tenant_id = s.tenant_id AND c.session_id = s.id)",
                  t),
            0);
  // Closing every shift returns the counted cash; the vault is its ledger.
  for (const AuthContext& who : cashiers) {
    Result<std::optional<CashierSession>> open = sessions->Current(who);
    ASSERT_TRUE(open.ok() && *open);
    Money cash = (*open)->cashier_balance();
    ASSERT_TRUE(sessions->Close(who, cash, testing::DenomsFor(cash)).ok());
  }
  EXPECT_EQ(Count("SELECT balance FROM vaults WHERE tenant_id = $1", t),
            100000000 + sold.load() * 600000);
  EXPECT_EQ(Count("SELECT SUM(amount) FROM vault_transactions WHERE tenant_id = $1", t),
            Count("SELECT balance FROM vaults WHERE tenant_id = $1", t));
}

INSTANTIATE_ON_BOTH_ENGINES(ConcurrencyTest);

}  // namespace
}  // namespace dagamora::cloud
