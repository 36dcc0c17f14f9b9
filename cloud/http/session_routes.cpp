// Cashier shifts: the caller's open shift, opening and closing it.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {

void AddSessionRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/sessions/current",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               // Current yields a result holding an optional shift: a failed result becomes an
               // error answer, an empty optional the object below.
               auto session = services.sessions.Current(ctx);
               if (!session.ok()) return ErrorAnswer(session.status());
               // No open shift: an object without `id`, as the page expects.
               return JsonAnswer(200, *session ? EncodeSession(**session, ctx) : Json::object());
             }));

  // user_id in the bodies is ignored: the shift is always the caller's.
  router.Add("POST", prefix + "/sessions/open",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               // Both start at zero or empty before the reads fill them.
               Money amount = 0;
               std::string denoms;
               // Both reads run before either status is checked, since the list is built first; a
               // start_amount error is answered ahead of a start_denoms one.
               for (Status status : {ReadMoney(*body, "start_amount", &amount),
                                     ReadText(*body, "start_denoms", &denoms)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               // Open gets only ctx, the amount and the denominations text, so the shift it opens
               // is tied to the caller's account.
               auto session = services.sessions.Open(ctx, amount, denoms);
               if (!session.ok()) return ErrorAnswer(session.status());
               // 201 for a newly opened shift; closing answers 200.
               return JsonAnswer(201, EncodeSession(*session, ctx));
             }));

  router.Add("POST", prefix + "/sessions/close",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               Money counted = 0;
               std::string denoms;
               for (Status status : {ReadMoney(*body, "end_amount_physical", &counted),
                                     ReadText(*body, "end_denoms", &denoms)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               // Close works from ctx alone to find the shift; the counted amount and
               // denominations text are the only body values it receives.
               auto session = services.sessions.Close(ctx, counted, denoms);
               if (!session.ok()) return ErrorAnswer(session.status());
               return JsonAnswer(200, EncodeSession(*session, ctx));
             }));
}

}  // namespace dagamora::cloud::http
