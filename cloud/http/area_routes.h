// The route files' entry points, one per area, each adding its routes under
// `prefix` ("/api"). Used only by routes.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/platform/http/router.h"
#include "cloud/http/edge.h"

namespace dagamora::cloud::http {

using ::dagamora::http::Router;
using AuthedHandler = std::function<Response(const Request&, const AuthContext&)>;

// The store of the request being answered on this thread, for the access
// log; 0 until a token was accepted.
inline int64_t& RequestTenant() {
  thread_local int64_t tenant_id = 0;
  return tenant_id;
}

// Wraps a handler that needs a signed-in caller: a missing or refused token
// answers 401 before `handler` runs.
inline ::dagamora::http::Handler Authed(Services& services, AuthedHandler handler) {
  return [&services, handler = std::move(handler)](const Request& request) {
    Response error;
    auto ctx = Authenticate(services, request, &error);
    if (!ctx) return error;
    RequestTenant() = ctx->tenant_id;
    return handler(request, *ctx);
  };
}

// The report lists' ?from=&to= (store-local yyyy-mm-dd, both optional).
inline DayRange DaysOf(const Request& request) {
  return {request.QueryParam("from"), request.QueryParam("to")};
}

// 200 with the JSON array of `rows` (or the failure): each row is encoded
// and written out before the next, so a list of tens of thousands never holds
// its whole tree, which takes about half the time of building it whole.
template <class T, class Encode>
Response JsonListAnswer(const Result<std::vector<T>>& rows, Encode encode) {
  if (!rows.ok()) return ErrorAnswer(rows.status());
  std::string text = "[";
  for (const T& row : *rows) {
    if (text.size() > 1) text += ',';
    text += encode(row).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  text += ']';
  Response response;
  response.status = 200;
  response.SetContent(std::move(text), "application/json");
  return response;
}

void AddAuthRoutes(Router& router, Services& services, const std::string& prefix);
void AddProductRoutes(Router& router, Services& services, const std::string& prefix);
void AddImportRoutes(Router& router, Services& services, const std::string& prefix);
void AddOrderRoutes(Router& router, Services& services, const std::string& prefix);
void AddSessionRoutes(Router& router, Services& services, const std::string& prefix);
void AddVaultRoutes(Router& router, Services& services, const std::string& prefix);
void AddReportRoutes(Router& router, Services& services, const std::string& prefix);
// `storage_dir`: where uploaded logos go (served at /storage/); "" refuses them.
void AddSettingsRoutes(Router& router, Services& services, const std::string& prefix,
                       const std::string& storage_dir);
void AddUserRoutes(Router& router, Services& services, const std::string& prefix);
// The platform console's stores (/superadmin/tenants...).
void AddSuperadminRoutes(Router& router, Services& services, const std::string& prefix);
// The platform console's content (/superadmin/cms/...); downloads' files go
// under `storage_dir` ("" refuses them).
void AddContentRoutes(Router& router, Services& services, const std::string& prefix,
                      const std::string& storage_dir);

}  // namespace dagamora::cloud::http
