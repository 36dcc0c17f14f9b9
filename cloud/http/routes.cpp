/*
 * Builds the cloud service's single request handler. MakeApiHandler registers every route once
 * into the router held by a shared Api. Each request then passes through Api::Answer, which sends
 * paths outside the prefix to the fallback, answers CORS preflights itself and otherwise routes
 * the request, adding CORS headers only for a trusted Origin. The returned wrapper times each
 * answer and writes one log line. ApiRouteNames reuses the same registration with an empty prefix
 * to list routes, and StreamedBodies picks which uploads the server writes to files.
 */
#include "cloud/http/routes.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "backend/common/log.h"
#include "backend/platform/http/router.h"
#include "cloud/http/area_routes.h"
#include "cloud/http/openapi_document.h"

namespace dagamora::cloud::http {
namespace {

// Sent in preflight answers; a browser refuses a cross-origin request whose method or headers are
// not listed here.
constexpr const char* kAllowedHeaders = "Authorization, Content-Type, Accept, Idempotency-Key";
constexpr const char* kAllowedMethods = "GET, POST, PUT, DELETE, OPTIONS";

// Example with prefix "/api": "/api" and "/api/orders" match, "/apis" does not, because the
// character right after the prefix must be a slash.
bool StartsWithPrefix(const std::string& path, const std::string& prefix) {
  return path == prefix ||
         (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          path[prefix.size()] == '/');
}

struct Api {
  Services& services;
  ApiOptions options;
  ::dagamora::http::Router router;

  bool Trusted(const std::string& origin) const {
    return std::find(options.trusted_origins.begin(), options.trusted_origins.end(), origin) !=
           options.trusted_origins.end();
  }

  Response Answer(const Request& request) {
    const bool api = StartsWithPrefix(request.path, options.prefix);
    if (!api) {
      if (options.fallback) return options.fallback(request);
      return ErrorAnswer(Status::NotFound("Tidak ditemukan"));
    }
    std::string origin = request.Header("Origin");
    // A request without Origin is never trusted, but it is still routed below, only without CORS
    // headers.
    const bool trusted = !origin.empty() && Trusted(origin);
    // Only OPTIONS carrying Access-Control-Request-Method counts as a preflight; a plain OPTIONS
    // goes to the router like any other method.
    if (request.method == "OPTIONS" && request.HasHeader("Access-Control-Request-Method")) {
      if (!trusted) return JsonAnswer(403, {{"message", "Asal permintaan tidak dipercaya"}});
      Response preflight;
      preflight.status = 204;
      preflight.SetHeader("Access-Control-Allow-Methods", kAllowedMethods);
      preflight.SetHeader("Access-Control-Allow-Headers", kAllowedHeaders);
      preflight.SetHeader("Access-Control-Max-Age", "600");
      AddCors(preflight, origin);
      return preflight;
    }
    Response response = router.Route(request);
    // An untrusted origin still gets its answer; without CORS headers the browser keeps it from
    // the calling page.
    if (trusted) AddCors(response, origin);
    return response;
  }

  static void AddCors(Response& response, const std::string& origin) {
    response.SetHeader("Access-Control-Allow-Origin", origin);
    // Vary: Origin is needed because Allow-Origin echoes each caller's origin, so a cache must not
    // reuse one answer across origins; exposing Retry-After lets page scripts read that header.
    response.SetHeader("Vary", "Origin");
    response.SetHeader("Access-Control-Expose-Headers", "Retry-After");
  }
};

// Every route of the service, for MakeApiHandler and for ApiRouteNames.
void AddApiRoutes(Router& router, Services& services, const std::string& prefix,
                  const std::string& storage_dir) {
  router.Add("GET", prefix + "/health", [](const Request&) {
    return JsonAnswer(200, {{"status", "ok"}});
  });
  router.Add("GET", prefix + "/openapi.json", [](const Request&) {
    Response response;
    response.SetContent(std::string(OpenApiDocument()), "application/json");
    return response;
  });
  AddAuthRoutes(router, services, prefix);
  AddProductRoutes(router, services, prefix);
  AddImportRoutes(router, services, prefix);
  AddOrderRoutes(router, services, prefix);
  AddSessionRoutes(router, services, prefix);
  AddVaultRoutes(router, services, prefix);
  AddReportRoutes(router, services, prefix);
  AddSettingsRoutes(router, services, prefix, storage_dir);
  AddUserRoutes(router, services, prefix);
  AddSuperadminRoutes(router, services, prefix);
  AddContentRoutes(router, services, prefix, storage_dir);
}

}  // namespace

std::vector<std::string> ApiRouteNames(Services& services) {
  Router router;
  // The empty prefix gives names like "GET /products"; the handlers capture services but are never
  // called here, only their names are read.
  AddApiRoutes(router, services, "", "");
  return router.Names();
}

std::vector<std::string> DefaultTrustedOrigins() {
  return {"http://127.0.0.1:17348", "http://localhost:8000", "http://127.0.0.1:8000"};
}

Response ServerRefusal(int status, const std::string& reason) {
  std::string message;
  switch (status) {
    case 400:
      message = "Permintaan tidak dapat dibaca";
      break;
    case 413:
      message = "Ukuran permintaan melebihi batas";
      break;
    case 431:
      message = "Header permintaan terlalu besar";
      break;
    case 500:
      message = "Terjadi kesalahan pada server";
      break;
    default:
      // Any other status keeps the server's own reason text as the message.
      message = reason;
  }
  return JsonAnswer(status, {{"message", message}});
}

std::function<std::optional<::dagamora::http::BodyFile>(const Request&)> StreamedBodies(
    std::string incoming_dir, std::string prefix, size_t max_bytes) {
  const std::string downloads = prefix + "/superadmin/cms/downloads";
  return [incoming_dir = std::move(incoming_dir), downloads,
          max_bytes](const Request& head) -> std::optional<::dagamora::http::BodyFile> {
    if (head.method != "POST") return std::nullopt;
    const std::string& path = head.path;
    // With prefix "/api": ".../downloads" and ".../downloads/7" match; ".../downloads/" with
    // nothing after the slash and ".../downloads/7/x" do not.
    bool upload = path == downloads ||
                  (path.size() > downloads.size() + 1 && path.starts_with(downloads + "/") &&
                   path.find('/', downloads.size() + 1) == std::string::npos);
    if (!upload) return std::nullopt;
    return ::dagamora::http::BodyFile{incoming_dir, max_bytes};
  };
}

::dagamora::http::Handler MakeApiHandler(Services& services, ApiOptions options) {
  // Shared so every copy of the returned handler uses one Api; the prefix reference below points
  // into it and stays valid as long as api does.
  auto api = std::make_shared<Api>(Api{services, std::move(options), {}});
  const std::string& prefix = api->options.prefix;
  Router& router = api->router;
  router.SetNotFound(
      [](const Request&) { return ErrorAnswer(Status::NotFound("Alamat tidak dikenal")); });
  router.SetMethodNotAllowed([](const Request&) {
    return JsonAnswer(405, {{"message", "Metode tidak diizinkan"}});
  });
  AddApiRoutes(router, services, prefix, api->options.storage_dir);

  return [api](const Request& request) {
    auto start = std::chrono::steady_clock::now();
    // Reset before each request so the store id in the log line comes from this request's
    // handling, and is 0 when nothing sets it.
    RequestTenant() = 0;
    Response response = api->Answer(request);
    auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", ms);
    // The path carries no query: tokens and search texts stay out of the log.
    LogLine("http " + request.method + " " + request.path + " " + std::to_string(response.status) +
            " " + elapsed + "ms store=" + std::to_string(RequestTenant()));
    return response;
  };
}

}  // namespace dagamora::cloud::http
