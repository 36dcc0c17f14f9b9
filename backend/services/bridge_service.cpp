#include "backend/services/bridge_service.h"

#include <cstdio>

#include "backend/common/log.h"
#include "backend/models/json_codec.h"
#include "backend/platform/http/router.h"
#include "backend/platform/http/server.h"
#include "backend/services/bridge_access.h"
#include "backend/services/bridge_origins.h"
#include "backend/services/settings_printer.h"

namespace dagamora {
namespace {

using http::Request;
using http::Response;

// Idle keep-alive connections are closed after this long.
constexpr std::chrono::seconds kKeepAlive{5};
// A request's head, and its body, must arrive within this long in total.
constexpr std::chrono::seconds kReadDeadline{10};
// The largest body read into memory. A receipt with a thousand lines is far
// below this; nothing legitimate comes near it.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
// Connections one machine of the network may hold; browsers keep about six
// per site, so a few tabs fit.
constexpr size_t kConnectionsPerMachine = 32;
// Requests run here: print jobs wait on the spooler, so a few run at once.
constexpr size_t kWorkerThreads = 8;
constexpr int kListenBacklog = 1024;

constexpr const char* kStatusBody =
    "{\"message\":\"Dagamora Local Bridge is running\",\"status\":\"ok\"}\n";
constexpr const char* kPlainText = "text/plain; charset=utf-8";

std::string Format(const char* format, auto... args) {
  int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// The caller's address as host:port, IPv6 hosts in brackets ("[::1]:50412",
// "[::ffff:127.0.0.1]:50412").
std::string RemoteAddress(const Request& req) {
  std::string host = req.remote_host.find(':') != std::string::npos ? "[" + req.remote_host + "]"
                                                                    : req.remote_host;
  return host + ":" + std::to_string(req.remote_port);
}

Response PlainError(int status, const std::string& message) {
  Response res;
  res.status = status;
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetContent(message + "\n", kPlainText);
  return res;
}

Response Success() {
  Response res;
  res.SetContent("Success", kPlainText);
  return res;
}

// The body as a record of type T: a JSON object whose values have the
// record's types (see json_codec.h); anything else, an empty body included,
// is refused.
template <class T>
bool DecodeBody(const std::string& body, T& out) {
  Json json = ParseJson(body);
  return !json.is_discarded() && json.is_object() && FromJson(json, out).ok();
}

Response AnswerPrint(const Status& printed) {
  return printed.ok() ? Success() : PlainError(500, printed.message());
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
  if (started_) return;
  started_ = true;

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

  auto router = std::make_shared<http::Router>();
  router->SetMethodNotAllowed([](const Request&) { return PlainError(405, "Method not allowed"); });

  auto status = [](const Request&) {
    Response res;
    res.SetContent(kStatusBody, "application/json");
    return res;
  };
  auto printers = [this](const Request&) {
    Result<std::vector<std::string>> names = print_service_.ListPrinters();
    if (!names.ok()) return PlainError(500, names.status().message());
    Json list = Json::array();
    for (const std::string& name : *names) list.push_back(name);
    Response res;
    res.SetContent(list.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n",
                   "application/json");
    return res;
  };
  auto printer = [this] { return SettingsPrinter(print_service_, setting_service_); };
  auto receipt = [printer](const Request& req) {
    OrderRequest request;
    if (!DecodeBody(req.body, request)) return PlainError(400, "Invalid request body");
    return AnswerPrint(printer().Receipt(OrderFromRequest(request)));
  };
  // The slips print whatever print_session_slip says: a browser page asks
  // for a slip only when it wants one.
  auto session_open = [printer](const Request& req) {
    SessionOpenPrintRequest request;
    if (!DecodeBody(req.body, request)) return PlainError(400, "Invalid request body");
    return AnswerPrint(printer().SessionOpenSlip(request, SettingsPrinter::SlipSwitch::kIgnored));
  };
  auto session_close = [printer](const Request& req) {
    SessionClosePrintRequest request;
    if (!DecodeBody(req.body, request)) return PlainError(400, "Invalid request body");
    return AnswerPrint(printer().SessionCloseSlip(request, SettingsPrinter::SlipSwitch::kIgnored));
  };
  auto kick = [printer](const Request&) {
    return AnswerPrint(printer().KickDrawer());
  };

  // Any method reaches /status and /printers (HEAD through GET; OPTIONS never
  // gets past the access rule). The print routes take POST only.
  for (auto [path, handler] :
       {std::pair<const char*, http::Handler>{"/status", status}, {"/printers", printers}}) {
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
      router->Add(method, path, handler);
    }
  }
  for (auto [path, handler] : {std::pair<const char*, http::Handler>{"/print/receipt", receipt},
                               {"/print/session-open", session_open},
                               {"/print/session-close", session_close},
                               {"/drawer/kick", kick}}) {
    router->Add("POST", path, handler);
  }

  // The access rule runs for every request before its route.
  auto access = [this](const Request& req, Response& res) {
    std::string token = req.Header("X-Bridge-Token");
    if (token.empty()) token = req.QueryParam("token");
    BridgeAccessDecision decision = DecideBridgeAccess(
        {req.method, req.path, RemoteAddress(req), req.Header("Origin"), req.Header("Host"),
         std::move(token)},
        [this] { return setting_service_.GetSettings(); }, trusted_origins_);
    for (const std::string& line : decision.log_lines) LogLine(line);
    res = std::move(decision.response);
    return !decision.allowed;
  };

  http::Options options;
  options.head_timeout = kReadDeadline;
  options.body_timeout = kReadDeadline;
  options.keep_alive_timeout = kKeepAlive;
  options.max_body_bytes = kMaxBodyBytes;
  options.max_connections_per_remote = kConnectionsPerMachine;
  // Only the callers the access rule treats as this PC's own are spared the
  // per-machine limit.
  options.is_local = [](const std::string& host) { return IsBridgeLoopback(host); };
  // A preflight, and /status from this PC, need neither the settings nor
  // the printer: answered at once, they stay fast whatever the workers do.
  options.answer_on_io_thread = [](const Request& req) {
    return req.method == "OPTIONS" || (req.path == "/status" && IsBridgeLoopback(req.remote_host));
  };
  options.worker_threads = kWorkerThreads;
  options.listen_backlog = kListenBacklog;
  server_ = std::make_unique<http::Server>(
      options, [router](const Request& req) { return router->Route(req); }, access);

  LogLine("[Bridge] Server attempting to start on " + JoinPort(port_) + "...");
  Status bound = server_->Listen("::", port_);
  if (!bound.ok()) {
    LogLine(Format(
        "[Bridge] FATAL ERROR: listen tcp %s: bind: %s. Port %d is already occupied by another "
        "process.",
        JoinPort(port_).c_str(), bound.message().c_str(), port_));
    server_.reset();
    return;
  }
  server_->Start();
  listening_ = true;
  // Written once the port is really open, so the log never claims a port
  // that the next line reports as taken.
  LogLine(Format("[Bridge] Server is now listening on port %d", port_));
}

bool BridgeService::WaitUntilListening() { return listening_; }

void BridgeService::Stop() {
  started_ = true;  // a later Start() does nothing
  if (server_) server_->Stop();
}

}  // namespace dagamora
