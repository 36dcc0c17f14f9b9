// The print bridge's access rule: who may use which route, and the CORS
// headers every answer carries. A pure function of the request's parts, the
// stored settings and the trusted origins, so it is tested as a table.
//
//   - every answer carries the CORS headers (the caller's Origin echoed, "*"
//     without one) and private-network permission;
//   - OPTIONS is a preflight: 204 whatever the path;
//   - /status from a loopback caller passes without the token;
//   - a loopback caller with a trusted origin (or no Origin while addressing
//     the bridge by a loopback name) passes whatever token it sent;
//   - everyone else needs the stored token (X-Bridge-Token, else ?token=);
//     other machines get plain-text 401s, loopback callers a JSON 401 saying
//     which token was expected;
//   - unreadable settings refuse with 503 everyone who would need the token.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/common/status.h"
#include "backend/models/setting.h"
#include "backend/platform/http/message.h"

namespace dagamora {

struct BridgeAccessRequest {
  std::string method;
  std::string path;
  std::string remote;  // host:port, IPv6 hosts in brackets: "[::ffff:127.0.0.1]:50412"
  std::string origin;  // the Origin header, "" when absent
  std::string host;    // the Host header
  std::string token;   // X-Bridge-Token, else the token query parameter
};

struct BridgeAccessDecision {
  bool allowed = false;
  // The final answer when refused; when allowed, the headers to send with
  // the route's answer.
  http::Response response;
  // The lines to log, in order, the request line first.
  std::vector<std::string> log_lines;
};

// `settings` is called only when the decision depends on the stored token.
BridgeAccessDecision DecideBridgeAccess(const BridgeAccessRequest& request,
                                        const std::function<Result<Setting>()>& settings,
                                        const std::vector<std::string>& trusted_origins);

// The caller's host is exactly 127.0.0.1, ::1 or ::ffff:127.0.0.1; `remote`
// may carry a port and brackets. Other 127/8 addresses are not this PC's own
// caller for the bridge.
bool IsBridgeLoopback(std::string_view remote);

// Control characters shown as \xNN, so request values cannot forge log lines.
std::string ForLog(std::string_view text);

}  // namespace dagamora
