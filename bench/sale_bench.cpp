// Latency of a sale (CreateOrder: three lines, cash, into an open shift) on a
// real database file, against the cheapest durable write on the same file:
// one single-row commit, on a file as the store opens it (write-ahead log,
// every commit synced).
//
//   build-store/bench/sale_bench --benchmark_counters_tabular=true
//
// Counters: p50_ms and p99_ms of single calls, bare_commit_p50_ms, and
// ratio_p50 = sale median / bare-commit median. The two-writer case runs two
// sale threads while a third adds capital at full speed and counts every
// error that reached a caller (it must stay 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "backend/repository/cashier_repository.h"
#include "backend/repository/order_repository.h"
#include "backend/repository/session_repository.h"
#include "backend/repository/vault_repository.h"
#include "backend/services/order_service.h"
#include "backend/services/session_service.h"
#include "backend/services/vault_service.h"
#include "tests/support/first_start.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

using testing::kAdmin;
using testing::kKasir;
using testing::SaleRequest;

using Clock = std::chrono::steady_clock;

struct Bench {
  Bench() : db(OpenFile(dir)) {
    db->ExecScript("CREATE TABLE bare_commit (x INTEGER)");
    vault.AddCapital(1e12, kAdmin, "bench");
    sessions.OpenSession(kKasir, 100000, "{}");
    sessions.OpenSession(kAdmin, 0, "{}");
  }

  // A database file as the first start leaves it.
  static std::shared_ptr<Database> OpenFile(const testing::TempDir& dir) {
    testing::FirstStart(dir.path());
    return *Database::Open(dir.path() + "/" + kDatabaseFolder + "/" + kDatabaseFile);
  }

  double BareCommitMs() {
    Clock::time_point start = Clock::now();
    Result<Transaction> tx = db->Begin();
    db->Exec(&*tx, "INSERT INTO bare_commit (x) VALUES (1)");
    tx->Commit();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  testing::TempDir dir;
  std::shared_ptr<Database> db;
  OrderRepository orders{db};
  VaultRepository vault_repository{db};
  SessionRepository session_repository{db};
  CashierRepository cashier_repository{db};
  VaultService vault{vault_repository};
  SessionService sessions{session_repository, vault, cashier_repository};
  OrderService order_service{orders, session_repository, cashier_repository};
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

void BM_BareCommit(benchmark::State& state) {
  Bench bench;
  std::vector<double> ms;
  for (auto _ : state) {
    double t = bench.BareCommitMs();
    ms.push_back(t);
    state.SetIterationTime(t / 1000);
  }
  state.counters["p50_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
}

void BM_Sale(benchmark::State& state) {
  Bench bench;
  std::vector<double> bare;
  for (int i = 0; i < 200; ++i) bare.push_back(bench.BareCommitMs());
  std::vector<double> ms;
  int errors = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    Status s = bench.order_service.CreateOrder(SaleRequest(kKasir, 10500, "Cash", 3));
    double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    errors += !s.ok();
    ms.push_back(t);
    state.SetIterationTime(t / 1000);
  }
  state.counters["p50_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["bare_commit_p50_ms"] = Percentile(bare, 0.5);
  state.counters["ratio_p50"] = Percentile(ms, 0.5) / Percentile(bare, 0.5);
  state.counters["errors"] = errors;
}

// Two cashiers selling at full speed while capital is added at full speed.
void BM_TwoSellersAndCapital(benchmark::State& state) {
  Bench bench;
  constexpr int kSalesEach = 150;
  std::vector<double> ms;
  std::mutex mu;
  std::atomic<int> errors{0};
  std::string first_error;
  auto Count = [&](const Status& s) {
    if (s.ok()) return;
    std::lock_guard<std::mutex> lock(mu);
    if (errors++ == 0) first_error = s.message();
  };
  for (auto _ : state) {
    std::atomic<bool> selling{true};
    std::thread capital([&] {
      while (selling) Count(bench.vault.AddCapital(1000, kAdmin, "bench"));
    });
    auto seller = [&](int64_t user) {
      for (int i = 0; i < kSalesEach; ++i) {
        Clock::time_point start = Clock::now();
        Status s = bench.order_service.CreateOrder(SaleRequest(user, 10500, "Cash", 3));
        double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        Count(s);
        std::lock_guard<std::mutex> lock(mu);
        ms.push_back(t);
      }
    };
    std::thread a(seller, kKasir);
    std::thread b(seller, kAdmin);
    a.join();
    b.join();
    selling = false;
    capital.join();
  }
  state.counters["sales"] = static_cast<double>(ms.size());
  state.counters["p50_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["errors"] = errors.load();
  if (!first_error.empty()) state.SetLabel("first error: " + first_error);
}

BENCHMARK(BM_BareCommit)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sale)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoSellersAndCapital)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dagamora

BENCHMARK_MAIN();
