// A real local store on a fresh database file: the repositories and services
// of the money path wired as at start, plus helpers the store tests share.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/repository/cashier_repository.h"
#include "backend/repository/order_repository.h"
#include "backend/repository/session_repository.h"
#include "backend/repository/vault_repository.h"
#include "backend/services/order_service.h"
#include "backend/services/session_service.h"
#include "backend/services/vault_service.h"
#include "tests/support/first_start.h"
#include "tests/support/temp_dir.h"

namespace dagamora::testing {

// The seeded cashier ("kasir") and administrator ("admin").
inline constexpr int64_t kAdmin = 1;
inline constexpr int64_t kKasir = 2;

// A database as the first start leaves it (schema, seed users, products,
// vault row 1). The first start is made once per test binary and copied for
// each store: hashing the two seed passwords and the migrations' commits
// would otherwise dominate every test.
inline std::shared_ptr<Database> FreshDatabase(const TempDir& dir) {
  static TempDir first_start;
  static const std::string seeded = [] {
    Result<std::shared_ptr<Database>> db = testing::FirstStart(first_start.path());
    EXPECT_TRUE(db.ok()) << db.status().message();
    return first_start.path() + "/" + kDatabaseFolder + "/" + kDatabaseFile;
  }();
  std::string folder = dir.path() + "/" + kDatabaseFolder;
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(seeded, folder + "/" + kDatabaseFile);
  Result<std::shared_ptr<Database>> db = Database::Open(folder + "/" + kDatabaseFile);
  EXPECT_TRUE(db.ok()) << db.status().message();
  return *db;
}

struct Store {
  explicit Store(OrderService::Clock clock = [] { return std::time(nullptr); })
      : orders_service(order_repository, session_repository, cashier_repository, std::move(clock)) {
  }

  TempDir dir;
  std::shared_ptr<Database> db = FreshDatabase(dir);
  OrderRepository order_repository{db};
  VaultRepository vault_repository{db};
  SessionRepository session_repository{db};
  CashierRepository cashier_repository{db};
  VaultService vault{vault_repository};
  SessionService sessions{session_repository, vault, cashier_repository};
  OrderService orders_service;

  std::string path() const { return dir.path() + "/database/pos.db"; }

  // Runs SQL that must succeed (setting up a case, or a fault to inject).
  void Sql(const std::string& sql) {
    Status s = db->ExecScript(sql);
    ASSERT_TRUE(s.ok()) << sql << ": " << s.message();
  }
  double Number(const std::string& sql) {
    double value = -1;
    Status s = db->QueryRow(nullptr, sql, {}, [&](Row& r) { value = r.Real(0); });
    EXPECT_TRUE(s.ok()) << sql << ": " << s.message();
    return value;
  }
  int64_t Count(const std::string& table) {
    return static_cast<int64_t>(Number("SELECT COUNT(*) FROM " + table));
  }
  double VaultBalance() { return Number("SELECT balance FROM vault WHERE id = 1"); }

  // Every row of every table a sale, a shift or a vault movement writes, as
  // text read through a connection of its own: equal snapshots mean nothing
  // was written.
  std::string Snapshot() {
    sqlite3* conn = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path().c_str(), &conn, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string out;
    for (const char* table :
         {"orders", "order_items", "payments", "stock_mutations", "products", "cashier_sessions",
          "cashier_transactions", "vault", "vault_transactions"}) {
      out += std::string("[") + table + "]\n";
      sqlite3_stmt* stmt = nullptr;
      std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY id";
      EXPECT_EQ(sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const unsigned char* text = sqlite3_column_text(stmt, c);
          out += text ? reinterpret_cast<const char*>(text) : "NULL";
          out += "|";
        }
        out += "\n";
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(conn);
    return out;
  }
};

// A request of `lines` lines of product 1 (Indomie Goreng), `amount` due.
inline OrderRequest SaleRequest(int64_t user, double amount, const std::string& method = "Cash",
                                int lines = 1) {
  OrderRequest r;
  r.user_id = user;
  r.total_amount = amount;
  r.final_amount = amount;
  r.amount_paid = amount;
  r.payment_method = method;
  for (int i = 0; i < lines; ++i) {
    OrderItem item;
    item.product_id = 1;
    item.product_name = "Indomie Goreng";
    item.quantity = 1;
    item.price = amount / lines;
    item.total = amount / lines;
    r.items.push_back(item);
  }
  return r;
}

}  // namespace dagamora::testing
