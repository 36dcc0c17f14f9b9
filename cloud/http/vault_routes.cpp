// The store's vault: balance, capital deposits and its ledger.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {

// The handlers capture `services` by reference, so `services` must outlive the router that holds
// them.
void AddVaultRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/vault",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto balance = services.vault.Balance(ctx);
               // A failed balance lookup is answered with its own status, through ErrorAnswer.
               if (!balance.ok()) return ErrorAnswer(balance.status());
               return JsonAnswer(200, {{"balance", MoneyToRupiah(*balance)}});
             }));

  // created_by in the body is ignored: the author is the caller.
  router.Add("POST", prefix + "/vault/deposit",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               Money amount = 0;
               std::string description;
               // Both reads run before the loop in list order, so when both fail, the error about
               // `amount` is the one answered.
               for (Status status : {ReadMoney(*body, "amount", &amount),
                                     ReadText(*body, "description", &description)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               // The author of the ledger entry comes from `ctx`, not from the body.
               auto entry = services.vault.Deposit(ctx, amount, description);
               if (!entry.ok()) return ErrorAnswer(entry.status());
               // The new ledger entry is answered with 201, encoded the same way as each item of
               // the transaction list.
               return JsonAnswer(201, EncodeLedger(*entry, ctx, /*vault=*/true));
             }));

  router.Add("GET", prefix + "/vault/transactions",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               // The period comes from DaysOf(request), and every ledger entry of the result is
               // encoded the same way as the deposit answer.
               return JsonListAnswer(services.vault.Transactions(ctx, DaysOf(request)),
                                     [&](const LedgerEntry& entry) {
                                       return EncodeLedger(entry, ctx, /*vault=*/true);
                                     });
             }));
}

}  // namespace dagamora::cloud::http
