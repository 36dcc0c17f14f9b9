// BridgeService: the local print bridge, an HTTP server through which a
// browser on the cashier's PC prints receipts and shift slips, lists the
// printers and opens the cash drawer.
//
// It listens on every interface (one dual-stack IPv6 socket, IPv4 callers
// appearing as ::ffff:a.b.c.d; IPv4 only when the host has no IPv6) on the
// port stored in the settings, read once at Start(). Every request passes the
// access layer first (request log line, CORS headers, preflight, loopback
// test, token); then the route calls the same PrintService operations as the
// bound methods, reading the settings anew for each request.
//
// Routes: /status and /printers (any method), POST /print/receipt,
// /print/session-open, /print/session-close and /drawer/kick. Errors are
// plain text with X-Content-Type-Options: nosniff, except the token-mismatch
// answer to a loopback caller, which is JSON.
//
// Threads: the HTTP layer (backend/platform/http) owns the sockets on an I/O
// thread and runs the access rule and the routes on a small worker pool, so
// idle or slow connections never delay a request. The service keeps no state
// besides the server; PrintService and SettingService are used concurrently
// from the worker threads.
//
// A port that cannot be opened (another instance holds it, for one) is logged
// as a FATAL line and leaves the program without a bridge; nothing else is
// affected.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/models/setting.h"
#include "backend/services/print_service.h"
#include "backend/services/setting_service.h"

namespace dagamora {

inline constexpr int kDefaultBridgeListenPort = static_cast<int>(kDefaultBridgePort);

namespace http {
class Server;
}

class BridgeService {
 public:
  // Both services must outlive this object. `trusted_origins` are the web
  // origins (exactly as browsers send them in Origin) whose pages on this PC
  // may print without the token; by default the web edition's own origin,
  // fixed when the program is built (see bridge_origins.h).
  BridgeService(PrintService& print_service, SettingService& setting_service,
                std::vector<std::string> trusted_origins);
  BridgeService(PrintService& print_service, SettingService& setting_service);
  // Stops serving and joins the server's threads.
  ~BridgeService();
  BridgeService(const BridgeService&) = delete;
  BridgeService& operator=(const BridgeService&) = delete;

  // Reads the port from the settings, opens it and starts serving on threads
  // of its own; returns at once. Call once.
  void Start();

  // True when Start() opened the port. Meant for tests and benchmarks; the
  // program never waits for the bridge.
  bool WaitUntilListening();

  // The port read at Start() (12348 when the settings could not be read).
  int port() const { return port_; }

  // Stops serving, closes every connection and joins every thread; requests
  // already running finish first. Safe to call more than once, and before or
  // without Start(). The program does not call it: the bridge lives as long
  // as the process.
  void Stop();

 private:
  PrintService& print_service_;
  SettingService& setting_service_;
  const std::vector<std::string> trusted_origins_;

  int port_ = kDefaultBridgeListenPort;
  std::unique_ptr<http::Server> server_;
  bool started_ = false;
  bool listening_ = false;
};

}  // namespace dagamora
