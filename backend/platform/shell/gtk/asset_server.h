// Serves the embedded web interface to the window over loopback HTTP.
//
// Why HTTP and not a custom URI scheme: service workers only register on
// http(s) pages, and the interface ships one. 127.0.0.1 counts as a secure
// context, so the page keeps isSecureContext and its storage APIs.
//
// Port: kAssetPort (17348) on 127.0.0.1 only. It is fixed because the page's
// origin, and with it local storage, is keyed by the port: a different port
// each run would lose the signed-in state and device keys. 17348 lies below
// Linux's ephemeral range (32768-60999), so an outgoing connection never holds
// it, and away from the print bridge's 12348. When it is taken (a second copy
// of the program, another service) the server falls back to a port the kernel
// picks and logs one line; the window still works, with fresh local storage.
//
// Routing: a path naming an embedded file answers that file; "/" and every
// other path answer index.html as text/html so that history-mode routes
// survive a reload. Paths under /assets/ are content-hashed build outputs and
// answer 404 when unknown, so a stale script reference fails visibly instead
// of receiving HTML.
//
// Requests whose Host is not 127.0.0.1:<port> answer 421 and nothing else.
//
// Serving: the HTTP layer (backend/platform/http) on an I/O thread with a few
// workers, so slow or idle connections of other local programs never hold
// up the window's own requests.
//
// Caching: /assets/* is immutable for a year (the name changes with the
// content); everything else, index.html and the service worker included, is
// "no-cache" so a new build of the program is picked up at once.
#pragma once

#include <memory>
#include <string>

#include "backend/common/status.h"

namespace dagamora::http {
class Server;
}

namespace dagamora::gtk_shell {

inline constexpr int kAssetPort = 17348;

class AssetServer {
 public:
  AssetServer();
  ~AssetServer();  // stops the server and joins its threads
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  // Binds 127.0.0.1 (kAssetPort, else any free port) and serves on threads
  // of its own. Returns an error only when no port can be bound at all.
  Status Start();

  // "http://127.0.0.1:<port>", valid after Start().
  const std::string& origin() const { return origin_; }

 private:
  std::unique_ptr<http::Server> server_;
  std::string origin_;
};

}  // namespace dagamora::gtk_shell
