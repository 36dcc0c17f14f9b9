// The store's settings record and the setup wizard's call.
#include <cmath>

#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {
namespace {

// tax_rate as a number (11.5) or a text ("11,5"), to hundredths of a percent.
Status ReadTaxRate(const Json& body, int64_t* hundredths) {
  auto it = body.find("tax_rate");
  if (it == body.end() || it->is_null()) return Status::Ok();
  std::optional<int64_t> parsed;
  if (it->is_number()) {
    double scaled = it->get<double>() * 100;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e12 &&
        std::fabs(scaled - std::round(scaled)) < 1e-6) {
      parsed = static_cast<int64_t>(std::llround(scaled));
    }
  } else if (it->is_string()) {
    parsed = ParseHundredths(it->get<std::string>());
  }
  if (!parsed) {
    return Status::Error(StatusCode::kInvalid,
                         "Tarif pajak harus berupa angka dengan paling banyak dua desimal");
  }
  *hundredths = *parsed;
  return Status::Ok();
}

}  // namespace

void AddSettingsRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/settings",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto settings = services.settings.Get(ctx);
               if (!settings.ok()) return ErrorAnswer(settings.status());
               // The platform account has no store: an empty object, never a 401.
               return JsonAnswer(200, *settings ? EncodeSettings(**settings) : Json::object());
             }));

  router.Add("POST", prefix + "/settings/setup",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               StoreSetup setup;
               for (Status status : {ReadText(*body, "store_name", &setup.store_name),
                                     ReadText(*body, "store_address", &setup.store_address),
                                     ReadText(*body, "store_phone", &setup.store_phone),
                                     ReadTaxRate(*body, &setup.tax_rate_hundredths)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               Status status = services.settings.Setup(ctx, setup);
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Pengaturan toko selesai"}});
             }));
}

}  // namespace dagamora::cloud::http
