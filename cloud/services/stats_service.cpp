/*
 * Computes the dashboard figures in one read transaction. These are store-wide sales totals for
 * the current local day and month, plus counts of cash and non-cash sales for one user, optionally
 * within one shift. Local day and month boundaries come from the offset of the tenant's time zone.
 */
#include "cloud/services/stats_service.h"

#include "cloud/repository/order_repository.h"
#include "cloud/repository/tenant_repository.h"
#include "cloud/services/local_time.h"

namespace dagamora::cloud {

StatsService::StatsService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<SalesStats> StatsService::Get(const AuthContext& ctx, std::optional<int64_t> user_id,
                                     std::optional<int64_t> session_id) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  // Only an administrator picks the subject of the counts; for anyone else, the caller's own id is
  // used even when user_id is given.
  int64_t subject = ctx.is_admin() && user_id ? *user_id : ctx.user_id;
  SalesStats stats;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<Tenant> tenant = tenant_repository::Get(tx, ctx.tenant_id);
    if (!tenant.ok()) return tenant.status();
    if (ctx.is_admin() && !tenant->setup_done) {
      return Status::Error(StatusCode::kNeedsSetup, "Toko belum disiapkan");
    }
    int offset = ZoneOffsetOrDefault(tenant->time_zone);
    int64_t now = clock_();
    int64_t day = LocalDayStart(now, offset);
    // Today is the span from the local day start to exactly 86400 seconds later. Both sales totals
    // cover the whole store, not just the subject.
    Result<Money> today = order_repository::SalesBetween(tx, ctx.tenant_id, day, day + 86400);
    Result<Money> month = order_repository::SalesBetween(
        tx, ctx.tenant_id, LocalMonthStart(now, offset), LocalNextMonthStart(now, offset));
    auto counts = order_repository::CountByMethod(tx, ctx.tenant_id, subject, session_id);
    // All three reads run before any result is checked, so a failure reports the first failed read
    // in this order.
    if (!today.ok()) return today.status();
    if (!month.ok()) return month.status();
    if (!counts.ok()) return counts.status();
    stats = SalesStats{*today, *month, counts->first, counts->second};
    return Status::Ok();
  }));
  return stats;
}

}  // namespace dagamora::cloud
