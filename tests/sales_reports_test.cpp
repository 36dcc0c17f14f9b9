#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/support/fixed_time.h"
#include "tests/support/store_fixture.h"

namespace dagamora {
namespace {

using testing::kAdmin;
using testing::kKasir;
using testing::SaleRequest;
using testing::Store;

// The host's zone for these tests: seven hours ahead of UTC (Jakarta), given
// as a POSIX rule so that no zone database is needed.
class SalesReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "WIB-7", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // 2025-03-01 10:00 local time, 03:00 UTC.
  static std::time_t Now() {
    std::tm utc = testing::CalendarTime(2025, 3, 1, 3, 0);
    return timegm(&utc);
  }

  // Stores a sale and stamps it with a UTC time as the database writes it.
  void SaleAt(Store& store, const char* utc, double amount, const std::string& method,
              double paid = -1, double change = 0) {
    OrderRequest r = SaleRequest(kKasir, amount, method);
    r.amount_paid = paid < 0 ? amount : paid;
    r.change_amount = change;
    ASSERT_TRUE(store.orders_service.CreateOrder(r).ok());
    store.Sql(std::string("UPDATE orders SET created_at = '") + utc +
              "' WHERE id = (SELECT MAX(id) FROM orders)");
  }

  std::optional<std::string> saved_tz_;
};

TEST_F(SalesReportTest, FiguresFollowTheLocalDate) {
  struct Case {
    const char* name;
    const char* utc;  // stored time of one cash sale of 1000
    bool today;
    bool this_month;
  } cases[] = {
      {"00:30 local is today though the UTC day before", "2025-02-28 17:30:00", true, true},
      {"23:59:59 local the day before", "2025-02-28 16:59:59", false, false},
      {"23:59 local today", "2025-03-01 16:59:00", true, true},
      {"tomorrow local, same month", "2025-03-01 17:00:00", false, true},
      {"earlier in the month", "2025-03-01 00:00:00", true, true},
      {"same day a year before", "2024-03-01 03:00:00", false, false},
  };
  for (const auto& c : cases) {
    Store store(Now);
    SaleAt(store, c.utc, 1000, "Cash");
    EXPECT_EQ(*store.orders_service.GetDailySales(), c.today ? 1000 : 0) << c.name;
    EXPECT_EQ(*store.orders_service.GetDailyCashSales(), c.today ? 1000 : 0) << c.name;
    EXPECT_EQ(store.orders_service.GetDailyPaymentCounts()->cash, c.today ? 1 : 0) << c.name;
    EXPECT_EQ(*store.orders_service.GetMonthlySales(), c.this_month ? 1000 : 0) << c.name;
  }
}

TEST_F(SalesReportTest, CashAndNonCashOfTheDay) {
  Store store(Now);
  EXPECT_EQ(*store.orders_service.GetDailySales(), 0);
  EXPECT_EQ(*store.orders_service.GetDailyCashSales(), 0);
  EXPECT_EQ(*store.orders_service.GetMonthlySales(), 0);
  EXPECT_EQ(store.orders_service.GetDailyPaymentCounts()->cash, 0);
  EXPECT_EQ(store.orders_service.GetDailyPaymentCounts()->non_cash, 0);

  SaleAt(store, "2025-03-01 01:00:00", 25000, "Cash", 30000, 5000);
  SaleAt(store, "2025-03-01 02:00:00", 25000, "Cash", 30000, 5000);
  SaleAt(store, "2025-03-01 02:30:00", 10000, "QRIS");
  SaleAt(store, "2025-03-01 02:40:00", 4000, "cash");   // not "Cash": non-cash
  SaleAt(store, "2025-02-27 02:40:00", 99000, "Cash");  // another day
  EXPECT_EQ(*store.orders_service.GetDailySales(), 64000);
  EXPECT_EQ(*store.orders_service.GetDailyCashSales(), 50000);
  PaymentCounts counts = *store.orders_service.GetDailyPaymentCounts();
  EXPECT_EQ(counts.cash, 2);
  EXPECT_EQ(counts.non_cash, 2);
  EXPECT_EQ(*store.orders_service.GetMonthlySales(), 64000);
}

TEST_F(SalesReportTest, DetailedListWithLinesNewestFirst) {
  Store store(Now);
  OrderRequest first = SaleRequest(kKasir, 12000, "QRIS", 2);
  first.items[1].product_id = 0;
  first.items[1].product_name = "Teh manis";
  first.items[1].discount = 500;
  ASSERT_TRUE(store.orders_service.CreateOrder(first).ok());
  ASSERT_TRUE(store.orders_service.CreateOrder(SaleRequest(kAdmin, 3500, "Cash", 1)).ok());
  ASSERT_TRUE(store.orders_service.CreateOrder(SaleRequest(kKasir, 9000, "Cash", 3)).ok());

  auto list = store.orders_service.GetDetailedSales();
  ASSERT_TRUE(list.ok()) << list.status().message();
  ASSERT_EQ(list->size(), 3u);
  std::vector<int64_t> ids;
  std::vector<size_t> line_counts;
  for (const auto& o : *list) {
    ids.push_back(o.id);
    line_counts.push_back(o.items.size());
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ(line_counts, (std::vector<size_t>{3, 1, 2}));

  const DetailedOrder& oldest = list->back();
  EXPECT_EQ(oldest.user_id, kKasir);
  EXPECT_EQ(oldest.username, "kasir");
  EXPECT_EQ(oldest.final_amount, 12000);
  EXPECT_EQ(oldest.payment_method, "QRIS");
  EXPECT_TRUE(IsRfc3339(oldest.created_at)) << oldest.created_at;
  EXPECT_EQ(oldest.items[0].product_id, 1u);
  EXPECT_EQ(oldest.items[0].product_name, "Indomie Goreng");
  EXPECT_EQ(oldest.items[1].product_id, 0u);  // a line without a product
  EXPECT_EQ(oldest.items[1].product_name, "Teh manis");
  EXPECT_EQ(oldest.items[1].discount, 500);
  EXPECT_EQ(oldest.items[1].id, 0u);
  EXPECT_EQ(oldest.items[1].order_id, 0u);
  Json line = ToJson(oldest.items[1]);
  EXPECT_EQ(line["created_at"], kZeroTime);

  // A deleted cashier's orders leave the list but still count in the figures.
  store.Sql("UPDATE orders SET created_at = '2025-03-01 01:00:00'");
  store.Sql("DELETE FROM users WHERE id = 2");
  list = store.orders_service.GetDetailedSales();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().username, "admin");
  EXPECT_EQ(*store.orders_service.GetDailySales(), 24500);

  // An order without a payment row is not listed either.
  store.Sql("DELETE FROM payments WHERE order_id = 2");
  list = store.orders_service.GetDetailedSales();
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(ToJson(*list).is_null());
}

}  // namespace
}  // namespace dagamora
