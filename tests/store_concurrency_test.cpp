// The money path under real threads: every call below runs at the same time
// as others on the same database file, as the shell runs page calls.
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

struct Entry {
  double amount;
  double balance_after;
};

std::vector<Entry> Entries(Store& store, const std::string& sql) {
  std::vector<Entry> entries;
  EXPECT_TRUE(
      store.db->Query(nullptr, sql, {},
                      [&](Row& r) {
                        entries.push_back({r.Real(0), r.Real(1)});
                      })
          .ok());
  return entries;
}

// Collects the errors of many threads.
class Errors {
 public:
  void Add(const Status& s) {
    if (s.ok()) return;
    std::lock_guard<std::mutex> lock(mu_);
    texts_.push_back(s.message());
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
};

TEST(StoreConcurrencyTest, CashSalesAtOnceKeepOneRunningBalance) {
  Store store;
  ASSERT_TRUE(store.vault.AddCapital(100000, kAdmin, "modal").ok());
  ASSERT_TRUE(store.sessions.OpenSession(kKasir, 100000, "{}").ok());

  constexpr int kThreads = 3;
  constexpr int kSalesEach = 20;
  Errors errors;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kSalesEach; ++i) {
        errors.Add(store.orders_service.CreateOrder(SaleRequest(kKasir, 1000 * (t + 1) + i)));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors.texts(), std::vector<std::string>{});

  double expected_sales = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kSalesEach; ++i) expected_sales += 1000 * (t + 1) + i;
  }
  std::vector<Entry> ledger =
      Entries(store, "SELECT amount, balance_after FROM cashier_transactions ORDER BY id");
  ASSERT_EQ(ledger.size(), 1u + kThreads * kSalesEach);
  for (size_t i = 1; i < ledger.size(); ++i) {
    EXPECT_EQ(ledger[i].balance_after, ledger[i - 1].balance_after + ledger[i].amount)
        << "entry " << i << " built on a stale balance";
  }
  EXPECT_EQ(ledger.back().balance_after, 100000 + expected_sales);
  EXPECT_EQ(*store.sessions.GetCurrentBalance(kKasir), 100000 + expected_sales);
  EXPECT_EQ(store.Count("orders"), kThreads * kSalesEach);
}

TEST(StoreConcurrencyTest, OneUserOpeningOrClosingFromTwoThreadsDoesItOnce) {
  Store store;
  ASSERT_TRUE(store.vault.AddCapital(1000000, kAdmin, "modal").ok());
  constexpr int kRounds = 15;
  for (int round = 0; round < kRounds; ++round) {
    for (bool opening : {true, false}) {
      std::vector<Status> results(2);
      std::latch start(2);
      std::vector<std::thread> threads;
      for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
          start.arrive_and_wait();
          results[t] = opening ? store.sessions.OpenSession(kKasir, 10000, "{}").status()
                               : store.sessions.CloseSession(kKasir, 9000, "{}").status();
        });
      }
      for (auto& t : threads) t.join();
      int succeeded = results[0].ok() + results[1].ok();
      ASSERT_EQ(succeeded, 1) << "round " << round << (opening ? " open: " : " close: ")
                              << results[0].message() << " / " << results[1].message();
      const Status& loser = results[0].ok() ? results[1] : results[0];
      EXPECT_EQ(loser.message(), opening ? "kasir masih memiliki sesi yang terbuka"
                                         : "tidak ada sesi terbuka untuk pengguna ini");
    }
  }
  EXPECT_EQ(store.Count("cashier_sessions"), kRounds);
  EXPECT_EQ(store.Number("SELECT COUNT(*) FROM cashier_sessions WHERE status = 'OPEN'"), 0);
  // Each round took 10000 out once and put 9000 back once.
  EXPECT_EQ(store.VaultBalance(), 1000000 - kRounds * 1000);
}

TEST(StoreConcurrencyTest, CapitalAddedWhileShiftsOpenAndCloseKeepsTheVaultBooksWhole) {
  Store store;
  ASSERT_TRUE(store.vault.AddCapital(50000, kAdmin, "modal").ok());
  constexpr int kMovements = 20;
  Errors errors;
  std::latch start(3);
  std::thread capital([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kMovements; ++i) errors.Add(store.vault.AddCapital(1000 + i, kAdmin, "x"));
  });
  // Two cashiers open and close shifts while capital keeps arriving.
  auto shifts = [&](int64_t user) {
    start.arrive_and_wait();
    for (int i = 0; i < kMovements / 2; ++i) {
      errors.Add(store.sessions.OpenSession(user, 2000, "{}").status());
      errors.Add(store.orders_service.CreateOrder(SaleRequest(user, 500)));
      errors.Add(store.sessions.CloseSession(user, 2500, "{}").status());
    }
  };
  std::thread kasir(shifts, kKasir);
  std::thread admin(shifts, kAdmin);
  capital.join();
  kasir.join();
  admin.join();
  EXPECT_EQ(errors.texts(), std::vector<std::string>{});

  std::vector<Entry> ledger =
      Entries(store, "SELECT amount, balance_after FROM vault_transactions ORDER BY id");
  double sum = 0;
  for (size_t i = 0; i < ledger.size(); ++i) {
    sum += ledger[i].amount;
    EXPECT_EQ(ledger[i].balance_after, sum) << "vault entry " << i;
  }
  EXPECT_EQ(store.VaultBalance(), sum);
  double capital_added = 50000;
  for (int i = 0; i < kMovements; ++i) capital_added += 1000 + i;
  // Each of the 2 × 10 shifts took 2000 and returned 2500.
  EXPECT_EQ(sum, capital_added + kMovements * 500);
}

TEST(StoreConcurrencyTest, DetailedListNeverShowsHalfASale) {
  Store store;
  std::atomic<bool> writing{true};
  Errors errors;
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i) {
      errors.Add(store.orders_service.CreateOrder(SaleRequest(kKasir, 3000, "QRIS", 3)));
    }
    writing = false;
  });
  int lists = 0;
  while (writing) {
    auto list = store.orders_service.GetDetailedSales();
    errors.Add(list.status());
    if (!list.ok()) continue;
    ++lists;
    for (const auto& o : *list) ASSERT_EQ(o.items.size(), 3u) << "order " << o.id;
  }
  writer.join();
  EXPECT_EQ(errors.texts(), std::vector<std::string>{});
  EXPECT_GT(lists, 0);
  EXPECT_EQ(store.orders_service.GetDetailedSales()->size(), 40u);
}

}  // namespace
}  // namespace dagamora
