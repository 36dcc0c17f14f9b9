// Sales figures for the dashboard and the cashier's header: today's and this
// month's sales in the store's own time zone, and the numbers of cash and
// non-cash sales of a user (a cashier: always their own), optionally within
// one shift.
//
// An administrator's call answers kNeedsSetup while the store's setup has not
// run (the dashboard then opens the wizard); a cashier's keeps working.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <optional>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

struct SalesStats {
  Money sales = 0;          // today
  Money monthly_sales = 0;  // this month
  int64_t cash_count = 0, non_cash_count = 0;
};

class StatsService {
 public:
  explicit StatsService(Database& db, Clock clock = SystemClock());

  // `user_id` is honoured for an administrator only; `session_id` narrows the
  // counts to one shift of that user.
  Result<SalesStats> Get(const AuthContext& ctx, std::optional<int64_t> user_id,
                         std::optional<int64_t> session_id);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace dagamora::cloud
