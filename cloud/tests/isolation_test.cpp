// Tenant isolation on both engines: a signed-in user of store A never reads,
// changes or learns of a record of store B, whatever ids A sends.
#include <gtest/gtest.h>

#include <functional>

#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::StoreTest;

// The test parameter chooses the storage engine; the macro at the end runs each test on both.
class IsolationTest : public StoreTest {};

// Both stores name their cashier "kasir", so a lookup by name alone would clash. B makes one sale
// before A's attempts, leaving B's shelf stock at 4.
TEST_P(IsolationTest, StoreANeverReachesStoreB) {
  AuthContext a = NewStore("toko-a");
  AuthContext b = NewStore("toko-b");
  AuthContext a_cashier = NewCashier(a, "kasir");
  AuthContext b_cashier = NewCashier(b, "kasir");
  Product a_product = NewProduct(a, "Roti A", 500000, 5);
  Product b_product = NewProduct(b, "Roti B", 500000, 5);
  AddCapital(a, 10000000);
  AddCapital(b, 20000000);
  OpenShift(a_cashier, 1000000);
  OpenShift(b_cashier, 1000000);
  ASSERT_TRUE(orders->Create(b_cashier, CashSale({{b_product.id, 1, 500000}})).ok());

  // Each cross-store write must answer kNotFound, not a permission error, so A cannot tell that
  // B's id exists.
  struct Attempt {
    const char* name;
    std::function<Status()> call;
  } attempts[] = {
      {"update B's product",
       [&] {
         return products->Update(a, b_product.id, {"1", "Diganti", 1, 1, 99, 0}).status();
       }},
      {"delete B's product", [&] { return products->Delete(a, b_product.id); }},
      {"sell B's product",
       [&] {
         return orders->Create(a_cashier, CashSale({{b_product.id, 1, 500000}})).status();
       }},
      {"update B's user",
       [&] {
         return users->Update(a, b_cashier.user_id, {"dibajak", "", kRoleCashier}).status();
       }},
      {"delete B's user", [&] { return users->Delete(a, b_cashier.user_id); }},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.name);
    Status status = attempt.call();
    EXPECT_EQ(status.code(), StatusCode::kNotFound) << status.message();
  }

  // B's records are as they were.
  Result<std::vector<Product>> b_products = products->List(b);
  ASSERT_TRUE(b_products.ok());
  ASSERT_EQ(b_products->size(), 1u);
  EXPECT_EQ((*b_products)[0].name, "Roti B");
  // 5 minus B's one sale is 4; A's refused update would have set it to 99.
  EXPECT_EQ((*b_products)[0].shelf_stock, 4);
  Result<std::vector<User>> b_users = users->List(b);
  ASSERT_TRUE(b_users.ok());
  // B's users are its administrator and the cashier; index 1 is the cashier, still named "kasir"
  // rather than A's "dibajak".
  EXPECT_EQ(b_users->size(), 2u);
  EXPECT_EQ((*b_users)[1].username, "kasir");

  // A's lists hold only A's records.
  Result<std::vector<Product>> a_products = products->List(a);
  ASSERT_TRUE(a_products.ok());
  ASSERT_EQ(a_products->size(), 1u);
  EXPECT_EQ((*a_products)[0].id, a_product.id);
  EXPECT_TRUE(reports->Orders(a)->empty());
  // A sold nothing, so its one shift has only its start entry in the drawer ledger.
  EXPECT_EQ(reports->Sessions(a)->size(), 1u);
  EXPECT_EQ(reports->DrawerLedger(a)->size(), 1u);
  Result<std::vector<StockMutation>> a_moves = reports->StockMutations(a);
  ASSERT_TRUE(a_moves.ok());
  for (const StockMutation& m : *a_moves) EXPECT_EQ(m.product_id, a_product.id);
  // A's vault holds the capital entry and the shift start: 10000000 minus the 1000000 opening
  // float leaves 9000000.
  EXPECT_EQ(vault->Transactions(a)->size(), 2u);
  EXPECT_EQ(*vault->Balance(a), 9000000);
  Result<std::vector<User>> a_users = users->List(a);
  ASSERT_TRUE(a_users.ok());
  for (const User& u : *a_users) EXPECT_EQ(u.tenant_id, a.tenant_id);

  // A's stats count none of B's sales; settings and tenant are A's own.
  ASSERT_TRUE(settings->Setup(a, {"Toko A", "", "", 0}).ok());
  // Passing B's cashier id as A's user filter must count nothing, not B's sale.
  Result<SalesStats> a_stats = stats->Get(a, b_cashier.user_id, std::nullopt);
  ASSERT_TRUE(a_stats.ok()) << a_stats.status().message();
  EXPECT_EQ(a_stats->sales, 0);
  EXPECT_EQ(a_stats->cash_count, 0);
  Result<std::optional<Tenant>> tenant = accounts->TenantInfo(a);
  ASSERT_TRUE(tenant.ok() && *tenant);
  EXPECT_EQ((*tenant)->slug, "toko-a");
}

// Runs every test in this fixture once on each storage engine.
INSTANTIATE_ON_BOTH_ENGINES(IsolationTest);

}  // namespace
}  // namespace dagamora::cloud
