// The reports centre's lists narrowed to a range of the store's own days, on
// both engines: each list keeps exactly the records of those days (orders
// with their own lines only), the empty range keeps everything, and an end
// that is no date is refused. Also through HTTP's ?from=&to=.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cloud/tests/support/http_fixture.h"
#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::StoreTest;

// Around Jakarta's midnight between 30 and 31 January 2025 and the next one
// (the store's zone is +07:00).
constexpr int64_t kJan30Last = 1738256399;   // 2025-01-30T23:59:59+07:00
// One second after kJan30Last, which puts the store's midnight between them. kJan31Last is
// 1738342799 - 1738256400 = 86399 seconds after kJan31First, so both are on the same store day.
constexpr int64_t kJan31First = 1738256400;  // 2025-01-31T00:00:00+07:00
constexpr int64_t kJan31Last = 1738342799;   // 2025-01-31T23:59:59+07:00
constexpr int64_t kFeb01First = 1738342800;  // 2025-02-01T00:00:00+07:00
// The shift starts an hour before the first sale, so it and its entries belong only to the first
// day.
constexpr int64_t kShiftStart = kJan30Last - 3600;

// Four sales sit at the two midnights around one store day, with the shift and capital on the day
// before. Each range in the tests then has a known set of records.
class ReportRangeTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    // The store and its capital are created 60 seconds before the shift, still on the first day,
    // so they fall on the shift's day too.
    now_ = kShiftStart - 60;
    admin_ = NewStore("toko-a");
    cashier_ = NewCashier(admin_, "kasir1");
    tea_ = NewProduct(admin_, "Teh", 500000, 100);
    AddCapital(admin_, 100000000);
    now_ = kShiftStart;
    OpenShift(cashier_, 10000000);
    // One sale at each edge; sale n sells n units, so its line tells it apart.
    int64_t quantity = 0;
    // The clock is moved to each edge before the sale, so each order's created_at is exactly that
    // edge.
    for (int64_t at : {kJan30Last, kJan31First, kJan31Last, kFeb01First}) {
      now_ = at;
      ++quantity;
      Result<Order> order = orders->Create(cashier_, CashSale({{tea_.id, quantity, 500000}}));
      ASSERT_TRUE(order.ok()) << order.status().message();
      // Kept so each listed order's line can be matched to the quantity it was sold with.
      sold_at_[order->id] = {at, quantity};
    }
  }

  AuthContext admin_, cashier_;
  Product tea_;
  std::map<int64_t, std::pair<int64_t, int64_t>> sold_at_;  // order id -> time, quantity
};

TEST_P(ReportRangeTest, EachListKeepsTheRecordsOfTheStoresDays) {
  struct Case {
    DayRange days;
    std::vector<int64_t> sale_times;  // newest first
    bool shift_day;                   // 30 January: the shift's start and its entries
  };
  // An empty end leaves that side open. A start after the last sale, or a reversed range, gives
  // empty lists rather than an error.
  const std::vector<Case> cases = {
      {{"", ""}, {kFeb01First, kJan31Last, kJan31First, kJan30Last}, true},
      {{"2025-01-31", "2025-01-31"}, {kJan31Last, kJan31First}, false},
      {{"2025-01-31", ""}, {kFeb01First, kJan31Last, kJan31First}, false},
      {{"", "2025-01-30"}, {kJan30Last}, true},
      {{"2025-01-30", "2025-02-01"}, {kFeb01First, kJan31Last, kJan31First, kJan30Last}, true},
      {{"2025-02-02", ""}, {}, false},
      {{"2025-02-01", "2025-01-31"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from '" + c.days.from + "' to '" + c.days.to + "'");
    Result<std::vector<Order>> listed = reports->Orders(admin_, c.days);
    ASSERT_TRUE(listed.ok()) << listed.status().message();
    std::vector<int64_t> times, order_ids;
    for (const Order& order : *listed) {
      times.push_back(order.created_at);
      order_ids.push_back(order.id);
      // The join of orders and lines must not attach another order's line.
      ASSERT_EQ(order.items.size(), 1u);  // its own line, no other order's
      EXPECT_EQ(order.items[0].quantity, sold_at_[order.id].second);
      EXPECT_EQ(order.username, "kasir1");
    }
    EXPECT_EQ(times, c.sale_times);

    Result<std::vector<LedgerEntry>> drawer = reports->DrawerLedger(admin_, c.days);
    ASSERT_TRUE(drawer.ok());
    std::vector<int64_t> drawer_orders;
    int drawer_starts = 0;
    for (const LedgerEntry& e : *drawer) {
      // value_or(0) turns a SALE entry without an order id into 0, which then fails the
      // comparison.
      if (e.type == "SALE") drawer_orders.push_back(e.order_id.value_or(0));
      drawer_starts += e.type == "SESSION_START";
    }
    // The drawer's SALE entries must name the same orders, in the same newest-first order, as the
    // order list.
    EXPECT_EQ(drawer_orders, order_ids);
    EXPECT_EQ(drawer_starts, c.shift_day ? 1 : 0);

    Result<std::vector<StockMutation>> moves = reports->StockMutations(admin_, c.days);
    ASSERT_TRUE(moves.ok());
    std::vector<std::string> references, wanted_references;
    for (const StockMutation& m : *moves) {
      if (m.type == "SALE") references.push_back(m.reference);
    }
    for (int64_t id : order_ids) wanted_references.push_back("ORDER #" + std::to_string(id));
    EXPECT_EQ(references, wanted_references);

    Result<std::vector<CashierSession>> shifts = reports->Sessions(admin_, c.days);
    ASSERT_TRUE(shifts.ok());
    EXPECT_EQ(shifts->size(), c.shift_day ? 1u : 0u);

    Result<std::vector<LedgerEntry>> vault_entries = vault->Transactions(admin_, c.days);
    ASSERT_TRUE(vault_entries.ok());
    std::vector<std::string> types;
    for (const LedgerEntry& e : *vault_entries) types.push_back(e.type);
    // Newest first: the shift start comes 60 seconds after the capital, so it is listed first.
    const std::vector<std::string> wanted_types =
        c.shift_day ? std::vector<std::string>{"SESSION_START", "ADD_CAPITAL"}
                    : std::vector<std::string>{};
    EXPECT_EQ(types, wanted_types);
  }
}

TEST_P(ReportRangeTest, TheDaysAreTheStoresOwn) {
  // The same instants read from a store two hours further east: 23:59:59 in
  // Jakarta is already 1 February in Jayapura.
  AuthContext east = admin_;
  // Nine hours instead of seven moves kJan31Last two hours into the next store day, next to
  // kFeb01First, while kJan31First stays behind.
  east.utc_offset = 9 * 3600;
  Result<std::vector<Order>> listed = reports->Orders(east, {"2025-02-01", "2025-02-01"});
  ASSERT_TRUE(listed.ok());
  std::vector<int64_t> times;
  for (const Order& order : *listed) times.push_back(order.created_at);
  EXPECT_EQ(times, (std::vector<int64_t>{kFeb01First, kJan31Last}));
}

// The refused texts cover an impossible day, another field order, an unpadded month, a time part,
// a word, month 13 and a leading space.
TEST_P(ReportRangeTest, AnEndThatIsNoDateIsRefusedByEveryList) {
  const std::vector<DayRange> refused = {
      {"2025-02-30", ""}, {"31-01-2025", ""}, {"2025-1-31", ""},   {"2025-01-31T00:00:00Z", ""},
      {"", "kemarin"},    {"", "2025-13-01"}, {" 2025-01-31", ""},
  };
  for (const DayRange& days : refused) {
    SCOPED_TRACE("from '" + days.from + "' to '" + days.to + "'");
    // Each case spoils only one end; the message names the end that was given.
    std::string end = days.from.empty() ? "to" : "from";
    std::vector<Status> answers = {
        reports->Orders(admin_, days).status(), reports->DrawerLedger(admin_, days).status(),
        reports->Sessions(admin_, days).status(), reports->StockMutations(admin_, days).status(),
        vault->Transactions(admin_, days).status()};
    for (const Status& status : answers) {
      EXPECT_EQ(status.code(), StatusCode::kInvalid);
      EXPECT_EQ(status.message(), end + " harus berupa tanggal (YYYY-MM-DD)");
    }
  }
}

// A cashier asking for a range gets kForbidden, not an empty list.
TEST_P(ReportRangeTest, OnlyTheAdministratorReadsARange) {
  DayRange days{"2025-01-31", "2025-01-31"};
  EXPECT_EQ(reports->Orders(cashier_, days).status().code(), StatusCode::kForbidden);
  EXPECT_EQ(vault->Transactions(cashier_, days).status().code(), StatusCode::kForbidden);
}

INSTANTIATE_ON_BOTH_ENGINES(ReportRangeTest);

using testing::Json;
using testing::Reply;
using ReportRangeHttpTest = testing::HttpTest;

// Over HTTP, one sale of 2 units must appear in every list for open or wide ranges and be absent
// from ranges wholly before or after now. An impossible from date gives 422 with the same message
// as the direct calls.
TEST_P(ReportRangeHttpTest, ListsTakeFromAndToAndRefuseOtherTexts) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = SellingCashier(admin, "toko-a");
  ASSERT_EQ(Call("POST", "/orders", Sale(product_id, 2), cashier).status, 201);

  struct Case {
    std::string query;
    bool holds_today;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"?from=2000-01-01&to=2999-12-31", true},
      {"?from=2000-01-01", true},
      {"?to=2000-01-01", false},
      {"?from=2999-01-01", false},
  };
  for (const std::string path : {"/orders", "/vault/transactions", "/cashier-transactions",
                                 "/sessions", "/stock-mutations"}) {
    for (const Case& c : cases) {
      Reply reply = Call("GET", path + c.query, nullptr, admin);
      ASSERT_EQ(reply.status, 200) << path << c.query << ": " << reply.body;
      ASSERT_TRUE(reply.json().is_array());
      // holds_today expects a non-empty array, meaning at least the sale or its shift entries.
      EXPECT_EQ(!reply.json().empty(), c.holds_today) << path << c.query;
    }
    Reply refused = Call("GET", path + "?from=2025-02-30", nullptr, admin);
    EXPECT_EQ(refused.status, 422) << path;
    EXPECT_EQ(refused.Message(), "from harus berupa tanggal (YYYY-MM-DD)") << path;
  }
  // A single order with its single line: the range must not repeat the order once per line.
  Json orders = Call("GET", "/orders?from=2000-01-01", nullptr, admin).json();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["items"].size(), 1u);
}

INSTANTIATE_ON_BOTH_ENGINES(ReportRangeHttpTest);

}  // namespace
}  // namespace dagamora::cloud
