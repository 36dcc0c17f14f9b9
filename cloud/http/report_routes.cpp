// The reports centre's lists besides orders and the vault ledger.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {

void AddReportRoutes(Router& router, Services& services, const std::string& prefix) {
  // Each of the three lists has one shape: the day range from DaysOf, a reports call scoped by
  // ctx, and JsonListAnswer encoding every item.
  router.Add("GET", prefix + "/cashier-transactions",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return JsonListAnswer(
                   services.reports.DrawerLedger(ctx, DaysOf(request)),
                   [&](const LedgerEntry& e) { return EncodeLedger(e, ctx, /*vault=*/false); });
             }));
  router.Add("GET", prefix + "/sessions",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return JsonListAnswer(
                   services.reports.Sessions(ctx, DaysOf(request)),
                   [&](const CashierSession& s) { return EncodeSession(s, ctx); });
             }));
  router.Add("GET", prefix + "/stock-mutations",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return JsonListAnswer(
                   services.reports.StockMutations(ctx, DaysOf(request)),
                   [&](const StockMutation& m) { return EncodeMutation(m, ctx); });
             }));
}

}  // namespace dagamora::cloud::http
