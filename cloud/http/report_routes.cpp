// The reports centre's lists besides orders and the vault ledger.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {
namespace {

template <class T, class Encode>
Response ListAnswer(const Result<std::vector<T>>& rows, Encode encode) {
  if (!rows.ok()) return ErrorAnswer(rows.status());
  Json list = Json::array();
  for (const T& row : *rows) list.push_back(encode(row));
  return JsonAnswer(200, list);
}

}  // namespace

void AddReportRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/cashier-transactions",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return ListAnswer(
                   services.reports.DrawerLedger(ctx, DaysOf(request)),
                   [&](const LedgerEntry& e) { return EncodeLedger(e, ctx, /*vault=*/false); });
             }));
  router.Add("GET", prefix + "/sessions",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return ListAnswer(services.reports.Sessions(ctx, DaysOf(request)),
                                 [&](const CashierSession& s) { return EncodeSession(s, ctx); });
             }));
  router.Add("GET", prefix + "/stock-mutations",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return ListAnswer(services.reports.StockMutations(ctx, DaysOf(request)),
                                 [&](const StockMutation& m) { return EncodeMutation(m, ctx); });
             }));
}

}  // namespace dagamora::cloud::http
