// The detailed sales list over 100,000 orders of three lines each.
//
//   build-store/bench/detailed_sales_bench
//
// BM_TwoQueries is the store's form (orders with cashier and payment, then
// all lines, in one read transaction). BM_OnePlusN reads the orders the same
// way and then the lines order by order. Without an index on
// order_items.order_id (the schema has none) each per-order query scans every
// line, so that form is timed over the first kSampleOrders orders and its
// `estimated_full_s` counter scales the sample to all orders.
// BM_OnePlusNIndexed gives the per-order form an index it would need and
// reads every order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

#include "backend/repository/cashier_repository.h"
#include "backend/repository/order_repository.h"
#include "backend/repository/session_repository.h"
#include "backend/services/order_service.h"
#include "tests/support/first_start.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

constexpr int kOrders = 100000;
constexpr int kSampleOrders = 100;

// The history, written once with plain prepared statements in one transaction.
struct History {
  explicit History(bool indexed) : path(Fill(dir, indexed)), db(*Database::Open(path)) {}

  static std::string Fill(const testing::TempDir& dir, bool indexed) {
    testing::FirstStart(dir.path());
    std::string path = dir.path() + "/" + kDatabaseFolder + "/" + kDatabaseFile;
    sqlite3* conn = nullptr;
    sqlite3_open(path.c_str(), &conn);
    sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *order, *item, *payment;
    sqlite3_prepare_v2(conn,
                       "INSERT INTO orders (user_id, total_amount, tax_amount, discount, "
                       "final_amount, status) VALUES (2, 10500, 1050, 0, 11550, 'Paid')",
                       -1, &order, nullptr);
    sqlite3_prepare_v2(conn,
                       "INSERT INTO order_items (order_id, product_id, product_name, quantity, "
                       "price, discount, total) VALUES (?, ?, ?, 1, 3500, 0, 3500)",
                       -1, &item, nullptr);
    sqlite3_prepare_v2(conn,
                       "INSERT INTO payments (order_id, payment_method, amount_paid, "
                       "change_amount, status) VALUES (?, ?, 20000, 8450, 'Paid')",
                       -1, &payment, nullptr);
    for (int i = 0; i < kOrders; ++i) {
      sqlite3_step(order);
      sqlite3_reset(order);
      sqlite3_int64 id = sqlite3_last_insert_rowid(conn);
      for (int line = 0; line < 3; ++line) {
        sqlite3_bind_int64(item, 1, id);
        sqlite3_bind_int(item, 2, 1 + line % 2);
        sqlite3_bind_text(item, 3, line % 2 ? "Gula Pasir" : "Indomie Goreng", -1, SQLITE_STATIC);
        sqlite3_step(item);
        sqlite3_reset(item);
      }
      sqlite3_bind_int64(payment, 1, id);
      sqlite3_bind_text(payment, 2, i % 3 ? "Cash" : "QRIS", -1, SQLITE_STATIC);
      sqlite3_step(payment);
      sqlite3_reset(payment);
    }
    sqlite3_finalize(order);
    sqlite3_finalize(item);
    sqlite3_finalize(payment);
    if (indexed) {
      sqlite3_exec(conn, "CREATE INDEX order_items_by_order ON order_items (order_id)", nullptr,
                   nullptr, nullptr);
    }
    sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(conn);
    return path;
  }

  // The per-order form: one query for the orders, then one per order.
  Result<std::vector<DetailedOrder>> OnePlusN(size_t limit) {
    Result<Transaction> tx = db->Begin(Database::Mode::kRead);
    std::vector<DetailedOrder> orders;
    RETURN_IF_ERROR(
        db->Query(&*tx,
                  "SELECT o.id, o.user_id, u.username, o.total_amount, o.tax_amount, o.discount, "
                  "o.final_amount, o.created_at, p.payment_method FROM orders o "
                  "JOIN users u ON u.id = o.user_id JOIN payments p ON p.order_id = o.id "
                  "ORDER BY o.id DESC",
                  {}, [&](Row& row) {
                    if (orders.size() >= limit) return;
                    DetailedOrder o;
                    o.id = row.Int(0);
                    o.user_id = row.Int(1);
                    o.username = row.Text(2);
                    o.total_amount = row.Real(3);
                    o.tax_amount = row.Real(4);
                    o.discount = row.Real(5);
                    o.final_amount = row.Real(6);
                    o.created_at = row.Text(7);
                    o.payment_method = row.Text(8);
                    orders.push_back(std::move(o));
                  }));
    for (DetailedOrder& o : orders) {
      RETURN_IF_ERROR(db->Query(
          &*tx,
          "SELECT IFNULL(product_id, 0), product_name, quantity, price, IFNULL(discount, 0), "
          "total FROM order_items WHERE order_id = ? ORDER BY id",
          {o.id}, [&](Row& row) {
            OrderItem item;
            item.product_id = static_cast<uint64_t>(row.Int(0));
            item.product_name = row.Text(1);
            item.quantity = row.Int(2);
            item.price = row.Real(3);
            item.discount = row.Real(4);
            item.total = row.Real(5);
            o.items.push_back(std::move(item));
          }));
    }
    return orders;
  }

  testing::TempDir dir;
  std::string path;
  std::shared_ptr<Database> db;
  OrderRepository orders{db};
  SessionRepository sessions{db};
  CashierRepository cashier{db};
  OrderService service{orders, sessions, cashier};
};

History& Plain() {
  static History history(false);
  return history;
}
History& Indexed() {
  static History history(true);
  return history;
}

void BM_TwoQueries(benchmark::State& state) {
  History& h = Plain();
  for (auto _ : state) {
    auto list = h.service.GetDetailedSales();
    if (!list.ok() || list->size() != kOrders || list->back().items.size() != 3) {
      state.SkipWithError("wrong list");
    }
    benchmark::DoNotOptimize(list);
  }
  state.counters["orders"] = kOrders;
}

void BM_OnePlusN(benchmark::State& state) {
  History& h = Plain();
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto list = h.OnePlusN(kSampleOrders);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!list.ok() || list->size() != kSampleOrders) state.SkipWithError("wrong list");
  }
  state.counters["orders"] = kSampleOrders;
  state.counters["estimated_full_s"] = seconds * kOrders / kSampleOrders;
}

void BM_OnePlusNIndexed(benchmark::State& state) {
  History& h = Indexed();
  for (auto _ : state) {
    auto list = h.OnePlusN(kOrders);
    if (!list.ok() || list->size() != kOrders) state.SkipWithError("wrong list");
    benchmark::DoNotOptimize(list);
  }
  state.counters["orders"] = kOrders;
}

void BM_TwoQueriesIndexed(benchmark::State& state) {
  History& h = Indexed();
  for (auto _ : state) {
    auto list = h.service.GetDetailedSales();
    if (!list.ok() || list->size() != kOrders) state.SkipWithError("wrong list");
    benchmark::DoNotOptimize(list);
  }
  state.counters["orders"] = kOrders;
}

BENCHMARK(BM_TwoQueries)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_OnePlusN)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TwoQueriesIndexed)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_OnePlusNIndexed)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace
}  // namespace dagamora

BENCHMARK_MAIN();
