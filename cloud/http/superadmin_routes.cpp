// The platform console's stores: list, register, change details, switch.
#include "cloud/http/area_routes.h"
#include "cloud/services/local_time.h"

namespace dagamora::cloud::http {
namespace {

// created_at is formatted at the offset ZoneOffsetOrDefault gives for the store's time_zone.
Json EncodeStore(const StoreSummary& store) {
  const Tenant& t = store.tenant;
  return {{"id", t.id},
          {"name", t.name},
          {"slug", t.slug},
          {"address", t.address},
          {"phone", t.phone},
          {"is_active", t.active},
          {"setup_done", t.setup_done},
          {"user_count", store.user_count},
          {"created_at", FormatLocal(t.created_at, ZoneOffsetOrDefault(t.time_zone))}};
}

// Answered when the path id cannot be read, the same 404 as an unknown store.
Response NotFoundAnswer() { return ErrorAnswer(Status::NotFound("Toko tidak ditemukan")); }

}  // namespace

void AddSuperadminRoutes(Router& router, Services& services, const std::string& prefix) {
  const std::string base = prefix + "/superadmin/tenants";

  // This route calls ListStores directly with ctx; any refusal comes from the status it returns.
  router.Add("GET", base, Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto stores = services.platform.ListStores(ctx);
               if (!stores.ok()) return ErrorAnswer(stores.status());
               Json list = Json::array();
               for (const StoreSummary& store : *stores) list.push_back(EncodeStore(store));
               return JsonAnswer(200, list);
             }));

  router.Add("POST", base,
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               // The platform check runs before the body is parsed, so a caller it refuses gets
               // that refusal even with a malformed body.
               if (Status allowed = RequirePlatform(ctx); !allowed.ok())
                 return ErrorAnswer(allowed);
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               StoreInput input;
               // Every read runs before any status is checked, because the initializer list is
               // built first; the first failing field in this order is the one answered.
               for (Status status :
                    {ReadText(*body, "name", &input.name), ReadText(*body, "slug", &input.slug),
                     ReadText(*body, "admin_username", &input.admin_username),
                     ReadText(*body, "admin_password", &input.admin_password)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               auto store = services.platform.RegisterStore(ctx, input);
               if (!store.ok()) return ErrorAnswer(store.status());
               return JsonAnswer(201, EncodeStore(*store));
             }));

  // The body supplies name, address and phone only; slug and the admin fields are not read on this
  // route.
  router.Add("PUT", base + "/{id}/subscription",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               if (Status allowed = RequirePlatform(ctx); !allowed.ok())
                 return ErrorAnswer(allowed);
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               StoreInput input;
               for (Status status : {ReadText(*body, "name", &input.name),
                                     ReadText(*body, "address", &input.address),
                                     ReadText(*body, "phone", &input.phone)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               auto store = services.platform.UpdateStore(ctx, *id, input);
               if (!store.ok()) return ErrorAnswer(store.status());
               return JsonAnswer(200, EncodeStore(*store));
             }));

  // No body is read; the answer is the store exactly as ToggleStore returns it.
  router.Add("POST", base + "/{id}/toggle",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               if (Status allowed = RequirePlatform(ctx); !allowed.ok())
                 return ErrorAnswer(allowed);
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               auto store = services.platform.ToggleStore(ctx, *id);
               if (!store.ok()) return ErrorAnswer(store.status());
               return JsonAnswer(200, EncodeStore(*store));
             }));
}

}  // namespace dagamora::cloud::http
