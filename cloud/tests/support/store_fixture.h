// A test store on either engine: every service over one fresh database, a
// clock the test moves, and short helpers for the usual steps (a store with
// its administrator, cashiers, products, capital, shifts and cash sales).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "cloud/services/account_service.h"
#include "cloud/services/order_service.h"
#include "cloud/services/product_service.h"
#include "cloud/services/report_service.h"
#include "cloud/services/session_service.h"
#include "cloud/services/settings_service.h"
#include "cloud/services/stats_service.h"
#include "cloud/services/user_service.h"
#include "cloud/services/vault_service.h"
#include "cloud/tests/support/test_database.h"

namespace dagamora::cloud::testing {

// 2025-01-31 10:00:00 UTC, 17:00 in Jakarta.
inline constexpr int64_t kStartTime = 1738317600;

struct Line {
  int64_t product_id;
  int64_t quantity;
  Money price;
};

class StoreTest : public EngineTest {
 protected:
  void SetUp() override;

  Clock clock() {
    return [this] { return now_.load(); };
  }
  void Advance(int64_t seconds) { now_ += seconds; }

  // Registers a store and answers its administrator.
  AuthContext NewStore(const std::string& slug);
  // Adds a cashier to the administrator's store, signed in.
  AuthContext NewCashier(const AuthContext& admin, const std::string& username);
  Product NewProduct(const AuthContext& admin, const std::string& name, Money price, int64_t shelf);
  void AddCapital(const AuthContext& admin, Money amount);
  CashierSession OpenShift(const AuthContext& cashier, Money amount);
  // A cash sale paid exactly, as the page builds it.
  static OrderInput CashSale(const std::vector<Line>& lines);

  // Reads one number with an SQL query scoped by $1 = tenant id.
  int64_t Count(const std::string& sql, int64_t tenant_id);

  std::atomic<int64_t> now_{kStartTime};
  std::unique_ptr<AccountService> accounts;
  std::unique_ptr<UserService> users;
  std::unique_ptr<SettingsService> settings;
  std::unique_ptr<ProductService> products;
  std::unique_ptr<OrderService> orders;
  std::unique_ptr<SessionService> sessions;
  std::unique_ptr<VaultService> vault;
  std::unique_ptr<StatsService> stats;
  std::unique_ptr<ReportService> reports;
};

// The denomination count text of `amount` (whole thousands of hundredths).
std::string DenomsFor(Money amount);

}  // namespace dagamora::cloud::testing
