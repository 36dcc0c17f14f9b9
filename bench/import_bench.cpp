// Spreadsheet import of 10,000 product rows (a workbook generated at start)
// into a real database file, alone and with a cashier selling at the same
// time (CreateOrder: three lines, cash, into an open shift, one sale every
// 5 ms). Each case runs with the import's normal batches and, for contrast,
// with every row in one transaction.
//
//   build/bench/import_bench --benchmark_counters_tabular=true
//
// Counters: rows_per_s (whole import, file opening and reading included);
// with a seller, sales (made during the import), sale_wait_max_ms (the
// longest single CreateOrder), sale_wait_p99_ms, and sale_errors (must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "backend/repository/cashier_repository.h"
#include "backend/repository/category_repository.h"
#include "backend/repository/order_repository.h"
#include "backend/repository/product_repository.h"
#include "backend/repository/session_repository.h"
#include "backend/repository/vault_repository.h"
#include "backend/services/order_service.h"
#include "backend/services/product_service.h"
#include "backend/services/session_service.h"
#include "backend/services/vault_service.h"
#include "tests/support/first_start.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_builder.h"

namespace dagamora {
namespace {

using testing::kAdmin;
using testing::kKasir;
using testing::SaleRequest;

using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;

// Written once: names, 13-digit barcodes, prices and both stock levels.
const std::string& Workbook() {
  static testing::TempDir dir;
  static const std::string path = [] {
    std::vector<testing::XlsxRow> rows;
    rows.push_back({testing::Text("Nama Produk"), testing::Text("Barcode"),
                    testing::Text("Harga Beli"), testing::Text("Harga Jual"),
                    testing::Text("Stok Rak"), testing::Text("Stok Gudang")});
    for (int i = 1; i <= kRows; ++i) {
      rows.push_back({testing::Text("Produk " + std::to_string(i)),
                      testing::Number(std::to_string(8990000000000LL + i)),
                      testing::Number(std::to_string(1000 + i % 500)),
                      testing::Number(std::to_string(1500 + i % 500)),
                      testing::Number(std::to_string(i % 40)), testing::Number("24")});
    }
    std::string file = dir.File("produk-10000.xlsx");
    testing::WriteWorkbook(file, {{"Produk", rows}});
    return file;
  }();
  return path;
}

struct Store {
  testing::TempDir dir;
  std::shared_ptr<Database> db = *testing::FirstStart(dir.path());
  ProductRepository products{db};
  CategoryRepository categories{db};
  OrderRepository orders{db};
  SessionRepository sessions{db};
  CashierRepository cashier{db};
  VaultRepository vault_repository{db};
  VaultService vault{vault_repository};
  SessionService session_service{sessions, vault, cashier};
  OrderService order_service{orders, sessions, cashier};

  Store() {
    vault.AddCapital(1e9, kAdmin, "bench");
    session_service.OpenSession(kKasir, 100000, "{}");
  }
};

void BM_Import(benchmark::State& state) {
  const bool one_batch = state.range(0) == 1;
  const bool with_sales = state.range(1) == 1;
  const std::string& path = Workbook();
  BatchWriter::Options batches;
  if (one_batch) batches.hold = std::chrono::hours(1);

  std::vector<double> waits_ms;
  int64_t errors = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>();
    ProductService service(store->db, store->products, store->categories, batches);
    std::atomic<bool> importing{true};
    std::thread seller;
    if (with_sales) {
      seller = std::thread([&] {
        while (importing) {
          Clock::time_point start = Clock::now();
          Status sale = store->order_service.CreateOrder(SaleRequest(kKasir, 10500, "Cash", 3));
          waits_ms.push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
          if (!sale.ok()) ++errors;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }
    state.ResumeTiming();

    Clock::time_point start = Clock::now();
    Status imported = service.ImportExcel(path);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();

    state.PauseTiming();
    importing = false;
    if (seller.joinable()) seller.join();
    if (!imported.ok()) state.SkipWithError(imported.message().c_str());
    store.reset();
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = static_cast<double>(kRows) * state.iterations() / seconds;
  if (with_sales) {
    std::sort(waits_ms.begin(), waits_ms.end());
    state.counters["sales"] = static_cast<double>(waits_ms.size()) / state.iterations();
    state.counters["sale_wait_max_ms"] = waits_ms.empty() ? 0 : waits_ms.back();
    state.counters["sale_wait_p99_ms"] =
        waits_ms.empty() ? 0 : waits_ms[static_cast<size_t>(0.99 * (waits_ms.size() - 1))];
    state.counters["sale_errors"] = static_cast<double>(errors);
  }
}

// Args: {one batch, with a seller}.
BENCHMARK(BM_Import)
    ->ArgNames({"one_batch", "selling"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace dagamora

BENCHMARK_MAIN();
