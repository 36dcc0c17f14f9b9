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

#include <string>
#include <vector>

#include "backend/platform/http/message.h"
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

}  // namespace dagamora::cloud::http
