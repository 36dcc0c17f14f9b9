// Write transactions of one process take their turn in the order they asked.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "tests/support/store_fixture.h"

namespace dagamora {
namespace {

using testing::kAdmin;
using testing::kKasir;
using testing::SaleRequest;
using testing::Store;

// A caller adding capital in a tight loop used to win SQLite's lock again and
// again until the sales waiting beside it ran out of their five seconds
// ("database is locked"). Every call must now get through.
TEST(WriteGateTest, AWriterInATightLoopStarvesNoOne) {
  Store store;
  ASSERT_TRUE(store.sessions.OpenSession(kKasir, 0, "{}").ok());
  ASSERT_TRUE(store.sessions.OpenSession(kAdmin, 0, "{}").ok());
  constexpr int kSalesEach = 100;
  std::mutex mu;
  std::vector<std::string> errors;
  auto note = [&](const Status& s) {
    if (s.ok()) return;
    std::lock_guard<std::mutex> lock(mu);
    errors.push_back(s.message());
  };
  std::atomic<bool> selling{true};
  std::thread capital([&] {
    while (selling) note(store.vault.AddCapital(1000, kAdmin, "x"));
  });
  auto seller = [&](int64_t user) {
    for (int i = 0; i < kSalesEach; ++i)
      note(store.orders_service.CreateOrder(SaleRequest(user, 100)));
  };
  std::thread a(seller, kKasir), b(seller, kAdmin);
  a.join();
  b.join();
  selling = false;
  capital.join();
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_EQ(store.Count("orders"), 2 * kSalesEach);
  EXPECT_EQ(store.VaultBalance(), store.Number("SELECT SUM(amount) FROM vault_transactions"));
}

// A writer that gives up after the timeout leaves the queue: the turn passes
// over it, so nobody after it waits for a turn that is never taken.
TEST(WriteGateTest, AWaiterThatTimesOutIsSkipped) {
  Store store;
  Result<Transaction> held = store.db->Begin();
  ASSERT_TRUE(held.ok());
  Status timed_out;
  std::thread waiter([&] { timed_out = store.vault.AddCapital(1000, kAdmin, "x"); });
  waiter.join();  // about five seconds
  EXPECT_EQ(timed_out.message(), "database is locked");
  ASSERT_TRUE(held->Commit().ok());

  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(store.vault.AddCapital(2000, kAdmin, "y").ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(store.VaultBalance(), 2000);
}

// Turns are handed out first come, first served.
TEST(WriteGateTest, TurnsFollowTheOrderOfArrival) {
  Store store;
  store.Sql("CREATE TABLE arrivals (n INTEGER)");
  Result<Transaction> held = store.db->Begin();
  ASSERT_TRUE(held.ok());
  constexpr int kWaiters = 6;
  std::vector<std::thread> threads;
  for (int n = 0; n < kWaiters; ++n) {
    threads.emplace_back([&, n] {
      Result<Transaction> tx = store.db->Begin();
      ASSERT_TRUE(tx.ok()) << tx.status().message();
      ASSERT_TRUE(store.db->Exec(&*tx, "INSERT INTO arrivals VALUES (?)", {n}).ok());
      ASSERT_TRUE(tx->Commit().ok());
    });
    // Each waiter is queued before the next one starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(held->Commit().ok());
  for (auto& t : threads) t.join();
  std::vector<int64_t> order;
  store.db->Query(nullptr, "SELECT n FROM arrivals ORDER BY rowid", {},
                  [&](Row& r) { order.push_back(r.Int(0)); });
  EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace dagamora
