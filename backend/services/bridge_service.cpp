#include "backend/services/bridge_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "backend/common/log.h"
#include "backend/common/unicode_text.h"
#include "backend/models/json_codec.h"
#include "backend/services/bridge_origins.h"
#include "backend/services/settings_printer.h"

namespace dagamora {

// The server of the bridge. cpp-httplib fixes the listen backlog at 5 inside
// its socket set-up; the listening socket is only reachable from a subclass.
class BridgeServer : public httplib::Server {
 public:
  // Re-arms the bound socket with a longer accept queue (Linux lets listen()
  // change the backlog of a socket that is already listening).
  bool SetBacklog(int backlog) {
    socket_t sock = svr_sock_;
    return sock != INVALID_SOCKET && ::listen(sock, backlog) == 0;
  }
};

namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// Sizing, measured with cpp-httplib 0.11 on Debian 12. Each connection holds
// a pool thread for as long as it stays open, and a browser keeps several
// idle keep-alive connections per address (the page probes 127.0.0.1,
// localhost and [::1]); with the library's 8 threads the ninth connection
// waited for an idle one to time out. 64 threads answer at once with dozens
// of idle connections open and cost little while they sleep.
constexpr size_t kWorkerThreads = 64;
// Idle keep-alive connections are closed after this long, which also bounds
// how long a silent client can hold a thread.
constexpr time_t kKeepAliveSeconds = 5;
// Requests per connection before the server closes it; the library's 5 made
// a busy page reconnect every fifth request.
constexpr size_t kKeepAliveMaxRequests = 1000;
// A client that stops sending or reading mid-request gives its thread back
// after this long, so a few stalled connections cannot occupy the pool.
constexpr time_t kReadWriteTimeoutSeconds = 5;
// The largest body read into memory. A receipt with a thousand lines is far
// below this; nothing legitimate comes near it.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
// Accept queue for bursts of new connections (the library's own is 5).
constexpr int kListenBacklog = 512;

constexpr const char* kStatusBody =
    "{\"message\":\"Dagamora Local Bridge is running\",\"status\":\"ok\"}\n";
constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kTokenMismatch = "Unauthorized: Bridge token mismatch";

std::string Format(const char* format, auto... args) {
  int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// Request values end up in the log; control characters (a "%0A" in a path or
// token, say) are shown escaped so that a caller cannot forge log lines.
std::string ForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out += Format("\\x%02x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The caller's address as host:port, IPv6 hosts in brackets ("[::1]:50412",
// "[::ffff:127.0.0.1]:50412").
std::string RemoteAddress(const Request& req) {
  std::string host = req.remote_addr.find(':') != std::string::npos ? "[" + req.remote_addr + "]"
                                                                    : req.remote_addr;
  return host + ":" + std::to_string(req.remote_port);
}

// The caller is loopback when its host (`remote` without the port and the
// brackets) is 127.0.0.1, ::1 or 127.0.0.1 mapped into IPv6, exactly. The
// rest of 127/8 does not count: 127.0.0.2 is refused, and so is
// ::ffff:127.0.0.10, which a prefix test on the mapped form would admit while
// refusing its plain IPv4 spelling.
bool IsLoopback(std::string_view remote) {
  size_t colon = remote.rfind(':');
  if (colon != std::string_view::npos) remote = remote.substr(0, colon);
  while (!remote.empty() && (remote.front() == '[' || remote.front() == ']'))
    remote.remove_prefix(1);
  while (!remote.empty() && (remote.back() == '[' || remote.back() == ']')) remote.remove_suffix(1);
  return remote == "127.0.0.1" || remote == "::1" || remote == "::ffff:127.0.0.1";
}

// True when the request was addressed to this PC by a loopback name. A page
// whose own site name was re-pointed at 127.0.0.1 (DNS rebinding) sends its
// same-site GETs without Origin, but still with its own name in Host.
bool AddressedToLoopbackName(const Request& req) {
  std::string host = req.get_header_value("Host");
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

void PlainError(Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(message + "\n", kPlainText);
}

void Success(Response& res) {
  res.status = 200;
  res.set_content("Success", kPlainText);
}

void MethodNotAllowed(const Request&, Response& res) { PlainError(res, 405, "Method not allowed"); }

// The body as a record of type T: a JSON object whose values have the
// record's types (see json_codec.h); anything else, an empty body included,
// is refused.
template <class T>
bool DecodeBody(const std::string& body, T& out) {
  Json json = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  return !json.is_discarded() && json.is_object() && FromJson(json, out).ok();
}

void AnswerPrint(Response& res, const Status& printed) {
  if (printed.ok()) {
    Success(res);
  } else {
    PlainError(res, 500, printed.message());
  }
}

std::string JoinPort(int port) { return ":" + std::to_string(port); }

}  // namespace

BridgeService::BridgeService(PrintService& print_service, SettingService& setting_service,
                             std::vector<std::string> trusted_origins)
    : print_service_(print_service),
      setting_service_(setting_service),
      trusted_origins_(std::move(trusted_origins)) {}

BridgeService::BridgeService(PrintService& print_service, SettingService& setting_service)
    : BridgeService(print_service, setting_service, DefaultTrustedWebOrigins()) {}

BridgeService::~BridgeService() { Stop(); }

void BridgeService::Start() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (state_ != State::kNotStarted) return;
    state_ = State::kStarting;
  }

  Result<Setting> settings = setting_service_.GetSettings();  // also creates the token
  if (!settings.ok()) {
    LogLine(Format("Bridge: pengaturan belum ada, memakai port default %d: %s",
                   kDefaultBridgeListenPort, settings.status().message().c_str()));
  } else if (settings->bridge_port <= 0 || settings->bridge_port > 65535) {
    // The settings screen stores whatever number it is given; a port that
    // cannot exist would otherwise leave the shop without a bridge.
    LogLine(Format("Bridge: port %lld tidak valid, memakai port default %d",
                   static_cast<long long>(settings->bridge_port), kDefaultBridgeListenPort));
  } else {
    port_ = static_cast<int>(settings->bridge_port);
  }

  server_ = std::make_unique<BridgeServer>();
  BridgeServer& server = *server_;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Headers and body go out in two writes; with Nagle's algorithm the second
  // waits for the client's delayed ACK, about 40 ms on every reused
  // connection. Accepted sockets inherit the option from the listening one.
  server.set_tcp_nodelay(true);
  // The library's default options add SO_REUSEPORT, with which a second
  // instance binds the same port silently and steals half the requests.
  // SO_REUSEADDR alone still allows a restart while old connections linger
  // in TIME_WAIT, and a port that is really in use fails to bind.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    int no = 0;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);  // no-op on IPv4 sockets
  });
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kKeepAliveMaxRequests);
  server.set_read_timeout(kReadWriteTimeoutSeconds);
  server.set_write_timeout(kReadWriteTimeoutSeconds);
  server.set_payload_max_length(kMaxBodyBytes);

  // The access layer (corsMiddleware): runs for every request, before routing
  // and before any body is read.
  server.set_pre_routing_handler([this](const Request& req, Response& res) {
    std::string origin = req.get_header_value("Origin");
    std::string remote = RemoteAddress(req);
    LogLine("[Bridge Request] " + ForLog(req.method) + " " + ForLog(req.path) + " from " +
            ForLog(remote) + " (Origin: " + ForLog(origin) + ")");

    res.set_header("Access-Control-Allow-Origin", origin.empty() ? "*" : origin);
    res.set_header("Access-Control-Allow-Methods", "POST, GET, OPTIONS, PUT, DELETE");
    res.set_header("Access-Control-Allow-Headers",
                   "X-Bridge-Token, Content-Type, Access-Control-Allow-Private-Network");
    res.set_header("Access-Control-Allow-Private-Network", "true");
    res.set_header("Access-Control-Allow-Credentials", "true");
    res.set_header("Access-Control-Max-Age", "1728000");
    res.set_header("Vary", "Origin, Access-Control-Request-Private-Network");

    if (req.method == "OPTIONS") {
      res.status = 204;
      return HandlerResponse::Handled;
    }

    bool loopback = IsLoopback(remote);
    if (req.path == "/status" && loopback) return HandlerResponse::Unhandled;

    // A loopback caller without Origin is a program on this PC (or a page's
    // same-site GET), trusted only when it addressed the bridge by a loopback
    // name.
    bool trusted_origin = origin.empty() && AddressedToLoopbackName(req);
    for (const std::string& t : trusted_origins_) trusted_origin = trusted_origin || origin == t;

    Result<Setting> settings = setting_service_.GetSettings();
    if (!settings.ok()) {
      // Without the stored token nobody can be checked. Pages that would pass
      // whatever token they sent (trusted pages on this PC) still pass;
      // everyone else is refused until the settings can be read again.
      if (loopback && trusted_origin) return HandlerResponse::Unhandled;
      LogLine("[Bridge Auth] DENIED: settings unreadable (" + settings.status().message() +
              "), request from " + ForLog(remote));
      PlainError(res, 503, "Bridge unavailable: settings cannot be read");
      return HandlerResponse::Handled;
    }

    const std::string& stored = settings->bridge_token;
    if (stored.empty()) {
      if (loopback) return HandlerResponse::Unhandled;
      LogLine(
          "[Bridge Auth] DENIED: No token configured in local bridge and request from "
          "non-localhost: " +
          ForLog(remote));
      PlainError(res, 401, "Bridge unauthorized: No token set");
      return HandlerResponse::Handled;
    }

    std::string presented = req.get_header_value("X-Bridge-Token");
    if (presented.empty()) presented = req.get_param_value("token");
    bool matches = TokensEqual(presented, stored);

    if (loopback && trusted_origin) {
      if (!matches) {
        LogLine("[Bridge Bypass] Token mismatch but ALLOWED for localhost + trusted origin (" +
                ForLog(origin) + ")");
      }
      return HandlerResponse::Unhandled;
    }
    if (matches) return HandlerResponse::Unhandled;

    LogLine("[Bridge Auth DENIED] Token mismatch from " + ForLog(remote) + ". Expected: [" +
            ForLog(ShowToken(stored)) + "], Received: [" + ForLog(ShowToken(presented)) +
            "]. Path: " + ForLog(req.path));
    if (!loopback) {
      PlainError(res, 401, kTokenMismatch);
      return HandlerResponse::Handled;
    }
    Json body = Json::object();
    body["error"] = kTokenMismatch;
    body["reason"] = "Aplikasi desktop mengharapkan token [" + ShowStoredTokenToCaller(stored) +
                     "], tetapi browser mengirim token [" + ShowToken(presented) + "].";
    body["solution"] =
        "Pastikan 'Bridge Token' di pengaturan browser sama dengan 'Bridge Token' di "
        "pengaturan aplikasi desktop.";
    res.status = 401;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n",
                    "application/json");
    return HandlerResponse::Handled;
  });

  auto status = [](const Request&, Response& res) {
    res.status = 200;
    res.set_content(kStatusBody, "application/json");
  };
  auto printers = [this](const Request&, Response& res) {
    Result<std::vector<std::string>> names = print_service_.ListPrinters();
    if (!names.ok()) return PlainError(res, 500, names.status().message());
    Json list = Json::array();
    for (const std::string& name : *names) list.push_back(name);
    res.status = 200;
    res.set_content(list.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n",
                    "application/json");
  };
  auto printer = [this] { return SettingsPrinter(print_service_, setting_service_); };
  auto receipt = [printer](const Request& req, Response& res) {
    OrderRequest request;
    if (!DecodeBody(req.body, request)) return PlainError(res, 400, "Invalid request body");
    AnswerPrint(res, printer().Receipt(OrderFromRequest(request)));
  };
  // The slips print whatever print_session_slip says: a browser page asks
  // for a slip only when it wants one.
  auto session_open = [printer](const Request& req, Response& res) {
    SessionOpenPrintRequest request;
    if (!DecodeBody(req.body, request)) return PlainError(res, 400, "Invalid request body");
    AnswerPrint(res, printer().SessionOpenSlip(request, SettingsPrinter::SlipSwitch::kIgnored));
  };
  auto session_close = [printer](const Request& req, Response& res) {
    SessionClosePrintRequest request;
    if (!DecodeBody(req.body, request)) return PlainError(res, 400, "Invalid request body");
    AnswerPrint(res, printer().SessionCloseSlip(request, SettingsPrinter::SlipSwitch::kIgnored));
  };
  auto kick = [printer](const Request&, Response& res) {
    AnswerPrint(res, printer().KickDrawer());
  };

  // Any method reaches /status and /printers (HEAD through Get; OPTIONS never
  // gets past the access layer). The print routes take POST only.
  for (auto [path, handler] : {std::pair<const char*, httplib::Server::Handler>{"/status", status},
                               {"/printers", printers}}) {
    server.Get(path, handler).Post(path, handler).Put(path, handler);
    server.Patch(path, handler).Delete(path, handler);
  }
  for (auto [path, handler] :
       {std::pair<const char*, httplib::Server::Handler>{"/print/receipt", receipt},
        {"/print/session-open", session_open},
        {"/print/session-close", session_close},
        {"/drawer/kick", kick}}) {
    server.Post(path, handler);
    server.Get(path, MethodNotAllowed).Put(path, MethodNotAllowed);
    server.Patch(path, MethodNotAllowed).Delete(path, MethodNotAllowed);
  }
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
    PlainError(res, 500, "Internal error");
  });

  thread_ = std::thread([this] { Serve(); });
}

void BridgeService::Serve() {
  BridgeServer& server = *server_;
  LogLine("[Bridge] Server attempting to start on " + JoinPort(port_) + "...");
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_requested_) {
      state_ = State::kStopped;
      state_changed_.notify_all();
      return;
    }
  }

  // One dual-stack socket for IPv6 and IPv4; a host with IPv6 switched off
  // gets an IPv4 socket instead.
  errno = 0;
  bool bound = server.bind_to_port("::", port_);
  int bind_error = errno;
  if (!bound && (bind_error == EAFNOSUPPORT || bind_error == EADDRNOTAVAIL)) {
    errno = 0;
    bound = server.bind_to_port("0.0.0.0", port_);
    bind_error = errno;
  }
  if (!bound) {
    std::string reason = "listen tcp " + JoinPort(port_) + ": bind: " +
                         (bind_error != 0 ? std::strerror(bind_error) : "cannot open the port");
    LogLine(Format("[Bridge] FATAL ERROR: %s. Port %d is already occupied by another process.",
                   reason.c_str(), port_));
    SetState(State::kFailed);
    return;
  }
  server.SetBacklog(kListenBacklog);
  // Written once the port is really open, so the log never claims a port
  // that the next line reports as taken.
  LogLine(Format("[Bridge] Server is now listening on port %d", port_));
  SetState(State::kListening);

  errno = 0;
  bool clean = server.listen_after_bind();
  int serve_error = errno;
  bool stopping;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping = stop_requested_;
  }
  if (!clean && !stopping) {
    std::string reason = "accept tcp " + JoinPort(port_) + ": " +
                         (serve_error != 0 ? std::strerror(serve_error) : "server stopped");
    LogLine(Format("[Bridge] FATAL ERROR: %s. Port %d is already occupied by another process.",
                   reason.c_str(), port_));
  }
  SetState(State::kStopped);
}

void BridgeService::SetState(State state) {
  std::lock_guard<std::mutex> lock(mu_);
  state_ = state;
  state_changed_.notify_all();
}

bool BridgeService::WaitUntilListening() {
  std::unique_lock<std::mutex> lock(mu_);
  state_changed_.wait(lock, [this] { return state_ != State::kStarting; });
  return state_ == State::kListening;
}

void BridgeService::Stop() {
  {
    std::unique_lock<std::mutex> lock(mu_);
    stop_requested_ = true;
    if (state_ == State::kNotStarted) {
      state_ = State::kStopped;
      return;
    }
  }
  if (server_) {
    // The library's stop() acts only once the accept loop runs; between the
    // bind and that moment there is nothing to stop yet.
    while (true) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (state_ != State::kStarting && state_ != State::kListening) break;
      }
      if (server_->is_running()) {
        server_->stop();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace dagamora
