// The cloud service's HTTP interface: every route under one prefix ("/api"),
// CORS for the trusted web origins (preflight included), /health, and one
// access-log line per request (method, path without query, status,
// milliseconds, store id; never a token, body or password).
//
// Requests outside the prefix go to `fallback` (the web interface's files);
// without one they answer a JSON 404. Every failure under the prefix is JSON
// with `message`.
//
// Threads: the handler returned is safe from any number of worker threads;
// `services` must outlive it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/http/message.h"
#include "backend/platform/http/server.h"
#include "cloud/services/services.h"

namespace dagamora::cloud::http {

struct ApiOptions {
  std::string prefix = "/api";
  // Exact origins ("http://localhost:8000") allowed to call from a browser.
  std::vector<std::string> trusted_origins;
  ::dagamora::http::Handler fallback;
  // The folder served at /storage/, where uploaded logos are written; empty
  // refuses uploads.
  std::string storage_dir;
};

// The origins every installation trusts: the desktop window's page and the
// web interface's development server.
std::vector<std::string> DefaultTrustedOrigins();

// The server's own refusals (400, 413, 431, 500) as JSON with `message`, like
// every other failure of the service; for `Options::error_answer`.
::dagamora::http::Response ServerRefusal(int status, const std::string& reason);

// "METHOD /pattern" of every route, without the prefix ("GET /products").
std::vector<std::string> ApiRouteNames(Services& services);

::dagamora::http::Handler MakeApiHandler(Services& services, ApiOptions options);

// The largest program download the console may upload.
inline constexpr size_t kMaxDownloadBytes = 512u * 1024 * 1024;

// For Options::body_to_file: the downloads' uploads (POST
// `prefix`/superadmin/cms/downloads and .../downloads/{id}) are written to
// files in `incoming_dir` as they arrive, up to `max_bytes`; every other body
// stays in memory. The download routes read only such a file: without this
// hook they refuse the upload. `incoming_dir` should sit on the file system
// of `storage_dir` and outside it.
std::function<std::optional<::dagamora::http::BodyFile>(const ::dagamora::http::Request&)>
StreamedBodies(std::string incoming_dir, std::string prefix = "/api",
               size_t max_bytes = kMaxDownloadBytes);

}  // namespace dagamora::cloud::http
