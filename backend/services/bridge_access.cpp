#include "backend/services/bridge_access.h"

#include <cctype>
#include <cstdio>

#include "backend/common/unicode_text.h"
#include "backend/models/json_codec.h"
#include "backend/services/setting_service.h"

namespace dagamora {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kTokenMismatch = "Unauthorized: Bridge token mismatch";

std::string Hex(unsigned char c) {
  char out[5];
  std::snprintf(out, sizeof out, "\\x%02x", c);
  return out;
}

// True when the request was addressed to this PC by a loopback name. A page
// whose own site name was re-pointed at 127.0.0.1 (DNS rebinding) sends its
// same-site GETs without Origin, but still with its own name in Host.
bool AddressedToLoopbackName(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t end = host.starts_with("[") ? host.find(']') + 1 : host.find(':');
  if (end == 0 || end > host.size()) end = host.size();
  std::string_view name = std::string_view(host).substr(0, end);
  return name.empty() || name == "localhost" || name == "127.0.0.1" || name == "[::1]" ||
         name == "[::ffff:127.0.0.1]";
}

// Equal length and equal bytes, taking the same time wherever the texts
// differ, so that response times do not reveal the stored token a byte at a
// time.
bool TokensEqual(std::string_view presented, std::string_view stored) {
  volatile unsigned char diff = presented.size() == stored.size() ? 0 : 1;
  for (size_t i = 0; i < stored.size(); ++i) {
    unsigned char p = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    diff = diff | (p ^ static_cast<unsigned char>(stored[i]));
  }
  return diff == 0;
}

// A token as it is shown: its first three characters and "..." when longer.
std::string ShowToken(std::string_view token) {
  size_t prefix = CodePointPrefixBytes(token, 3);
  if (prefix >= token.size()) return std::string(token);
  return std::string(token.substr(0, prefix)) + "...";
}

// The stored token as the refusal answer shows it. Any page open in a browser
// on this PC is a loopback caller and can read that answer, so a short token
// (one typed into the settings screen rather than generated) is not shown
// at all: three of its characters would be most of it.
std::string ShowStoredTokenToCaller(std::string_view token) {
  return token.size() >= kBridgeTokenLength ? ShowToken(token) : "...";
}

void Refuse(BridgeAccessDecision& decision, int status, const std::string& message) {
  decision.allowed = false;
  decision.response.status = status;
  decision.response.SetHeader("X-Content-Type-Options", "nosniff");
  decision.response.SetContent(message + "\n", kPlainText);
}

BridgeAccessDecision& Allow(BridgeAccessDecision& decision) {
  decision.allowed = true;
  return decision;
}

}  // namespace

std::string ForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out += Hex(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool IsBridgeLoopback(std::string_view remote) {
  size_t colon = remote.rfind(':');
  if (colon != std::string_view::npos && remote.find(']') != std::string_view::npos) {
    remote = remote.substr(0, colon);  // "[host]:port"
  } else if (colon != std::string_view::npos && remote.find(':') == colon) {
    remote = remote.substr(0, colon);  // "a.b.c.d:port"
  }
  while (!remote.empty() && (remote.front() == '[' || remote.front() == ']'))
    remote.remove_prefix(1);
  while (!remote.empty() && (remote.back() == '[' || remote.back() == ']')) remote.remove_suffix(1);
  return remote == "127.0.0.1" || remote == "::1" || remote == "::ffff:127.0.0.1";
}

BridgeAccessDecision DecideBridgeAccess(const BridgeAccessRequest& req,
                                        const std::function<Result<Setting>()>& settings,
                                        const std::vector<std::string>& trusted_origins) {
  BridgeAccessDecision decision;
  const std::string& remote = req.remote;
  decision.log_lines.push_back("[Bridge Request] " + ForLog(req.method) + " " + ForLog(req.path) +
                               " from " + ForLog(remote) + " (Origin: " + ForLog(req.origin) + ")");

  http::Response& res = decision.response;
  res.SetHeader("Access-Control-Allow-Origin", req.origin.empty() ? "*" : req.origin);
  res.SetHeader("Access-Control-Allow-Methods", "POST, GET, OPTIONS, PUT, DELETE");
  res.SetHeader("Access-Control-Allow-Headers",
                "X-Bridge-Token, Content-Type, Access-Control-Allow-Private-Network");
  res.SetHeader("Access-Control-Allow-Private-Network", "true");
  res.SetHeader("Access-Control-Allow-Credentials", "true");
  res.SetHeader("Access-Control-Max-Age", "1728000");
  res.SetHeader("Vary", "Origin, Access-Control-Request-Private-Network");

  if (req.method == "OPTIONS") {
    res.status = 204;
    return decision;
  }

  bool loopback = IsBridgeLoopback(remote);
  if (req.path == "/status" && loopback) return Allow(decision);

  // A loopback caller without Origin is a program on this PC (or a page's
  // same-site GET), trusted only when it addressed the bridge by a loopback
  // name.
  bool trusted_origin = req.origin.empty() && AddressedToLoopbackName(req.host);
  for (const std::string& t : trusted_origins) trusted_origin = trusted_origin || req.origin == t;

  Result<Setting> stored_settings = settings();
  if (!stored_settings.ok()) {
    // Without the stored token nobody can be checked. Pages that would pass
    // whatever token they sent (trusted pages on this PC) still pass;
    // everyone else is refused until the settings can be read again.
    if (loopback && trusted_origin) return Allow(decision);
    decision.log_lines.push_back("[Bridge Auth] DENIED: settings unreadable (" +
                                 stored_settings.status().message() + "), request from " +
                                 ForLog(remote));
    Refuse(decision, 503, "Bridge unavailable: settings cannot be read");
    return decision;
  }

  const std::string& stored = stored_settings->bridge_token;
  if (stored.empty()) {
    if (loopback) return Allow(decision);
    decision.log_lines.push_back(
        "[Bridge Auth] DENIED: No token configured in local bridge and request from "
        "non-localhost: " +
        ForLog(remote));
    Refuse(decision, 401, "Bridge unauthorized: No token set");
    return decision;
  }

  bool matches = TokensEqual(req.token, stored);
  if (loopback && trusted_origin) {
    if (!matches) {
      decision.log_lines.push_back(
          "[Bridge Bypass] Token mismatch but ALLOWED for localhost + trusted origin (" +
          ForLog(req.origin) + ")");
    }
    return Allow(decision);
  }
  if (matches) return Allow(decision);

  decision.log_lines.push_back("[Bridge Auth DENIED] Token mismatch from " + ForLog(remote) +
                               ". Expected: [" + ForLog(ShowToken(stored)) + "], Received: [" +
                               ForLog(ShowToken(req.token)) + "]. Path: " + ForLog(req.path));
  if (!loopback) {
    Refuse(decision, 401, kTokenMismatch);
    return decision;
  }
  Json body = Json::object();
  body["error"] = kTokenMismatch;
  body["reason"] = "Aplikasi desktop mengharapkan token [" + ShowStoredTokenToCaller(stored) +
                   "], tetapi browser mengirim token [" + ShowToken(req.token) + "].";
  body["solution"] =
      "Pastikan 'Bridge Token' di pengaturan browser sama dengan 'Bridge Token' di "
      "pengaturan aplikasi desktop.";
  decision.allowed = false;
  res.status = 401;
  res.SetContent(body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n",
                 "application/json");
  return decision;
}

}  // namespace dagamora
