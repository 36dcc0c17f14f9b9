// The print bridge over real HTTP on loopback: the access layer, the routes,
// the server's socket and thread settings, and one receipt through a real
// CUPS queue.
//
// Requests go out on raw sockets so that each case chooses its source
// address (127.0.0.2 is a caller that is not loopback) and every byte of the
// request.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "backend/common/log.h"
#include "backend/platform/spooler/cups_spooler.h"
#include "backend/platform/spooler/memory_spooler.h"
#include "backend/repository/setting_repository.h"
#include "backend/services/bridge_access.h"
#include "backend/services/bridge_origins.h"
#include "backend/services/bridge_service.h"
#include "backend/services/print_service.h"
#include "backend/services/print_settings.h"
#include "backend/services/sale_receipt.h"
#include "backend/services/setting_service.h"
#include "backend/services/shift_slips.h"
#include "tests/support/first_start.h"
#include "tests/support/fixed_time.h"
#include "tests/support/log_capture.h"
#include "tests/support/private_cupsd.h"
#include "tests/support/raw_http.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

using namespace std::chrono_literals;
using testing::FixedPrintTime;
using testing::LogCapture;

// The only origin the fixture's bridge is built to trust; the table shows the match is exact,
// including letter case.
constexpr const char* kTrustedOrigin = "https://kasir.dagamora.test";
// The exact /status body, including its trailing newline.
constexpr const char* kStatusBody =
    "{\"message\":\"Dagamora Local Bridge is running\",\"status\":\"ok\"}\n";

// ---------------------------------------------------------------- raw HTTP

using Reply = testing::HttpReply;
using testing::ReadReply;
using testing::SendAll;

// A TCP connection from `from` to `to`:`port`, or -1.
int Connect(const std::string& from, const std::string& to, int port) {
  return testing::ConnectFrom(from, to, port);
}

std::string RequestText(const std::string& method, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& body, bool keep_alive = false) {
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  bool has_host = false;
  for (const auto& [name, value] : headers) {
    text += name + ": " + value + "\r\n";
    has_host = has_host || name == "Host";
  }
  if (!has_host) text += "Host: 127.0.0.1\r\n";
  if (!body.empty() || method == "POST")
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  return text + "\r\n" + body;
}

Reply Send(const std::string& from, const std::string& to, int port, const std::string& request) {
  int fd = Connect(from, to, port);
  // A failed connect returns a default-constructed Reply without sending anything.
  if (fd < 0) return {};
  SendAll(fd, request);
  Reply reply = ReadReply(fd);
  close(fd);
  return reply;
}

// A port nothing listens on right now.
int FreePort() {
  // The address is zero-initialised, so bind asks for port 0 on the IPv6 wildcard and the kernel
  // picks an unused port, which getsockname reads back. The socket is closed before returning, so
  // the port is free only until something else takes it.
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_any;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin6_port);
}

// ---------------------------------------------------------------- fixture

// A database, the real services, a memory spooler with one thermal printer,
// and a bridge listening on a port of its own. The bridge is stopped and its
// threads joined by its destructor whatever the test did.
class BridgeTest : public ::testing::Test {
 protected:
  // Printers and settings are stored before Start, so the bridge reads this port and printer when
  // it starts. token_ is the stored token that the cases send.
  void SetUp() override {
    spooler_.SetPrinters({"POS58 Thermal"});
    Setting s = *settings_.GetSettings();
    s.bridge_port = FreePort();
    s.printer_name = "POS58 Thermal";
    // Turned off so the print test can show that the shift-slip routes print anyway.
    s.print_session_slip = false;
    ASSERT_TRUE(settings_.UpdateSettings(s).ok());
    token_ = s.bridge_token;
    port_ = static_cast<int>(s.bridge_port);
    bridge_.Start();
    ASSERT_TRUE(bridge_.WaitUntilListening());
    // Cleared after the start-up lines, so each test sees only the log lines its own requests
    // produce.
    log_.Clear();
  }

  Reply Call(const std::string& from, const std::string& method, const std::string& target,
             const std::vector<std::pair<std::string, std::string>>& headers = {},
             const std::string& body = "") {
    // The destination follows the source's address family. A plain IPv6 source such as ::1 goes to
    // ::1, a ::ffff: mapped source goes to the mapped loopback, and every other source goes to
    // 127.0.0.1.
    std::string to = from.find(':') != std::string::npos ? "::1" : "127.0.0.1";
    if (from.starts_with("::ffff:")) to = "::ffff:127.0.0.1";
    return Send(from, to, port_, RequestText(method, target, headers, body));
  }

  // Constructed first and destroyed last, so the capture spans the whole fixture, including the
  // bridge's start and its shutdown.
  LogCapture log_;
  testing::TempDir dir_;
  std::shared_ptr<Database> db_ = *testing::FirstStart(dir_.path());
  SettingRepository repository_{db_};
  SettingService settings_{repository_};
  MemorySpooler spooler_;
  PrintService print_{spooler_, FixedPrintTime};
  // Declared after print_ and settings_, so it is destroyed before them and its threads stop
  // before the services it calls go away.
  BridgeService bridge_{print_, settings_, {kTrustedOrigin}};
  std::string token_;
  int port_ = 0;
};

// Carries an unknown key, so the table also shows that extra keys are accepted; all amounts are
// whole numbers.
const std::string kReceiptBody = R"({"user_id": 7, "total_amount": 25000, "tax_amount": 2500,
  "discount": 0, "final_amount": 27500, "payment_method": "Cash", "amount_paid": 30000,
  "change_amount": 2500, "unknown_key": true,
  "items": [{"product_name": "Kopi Susu", "quantity": 2, "price": 12500, "total": 25000}]})";

// ---------------------------------------------------------------- tests

TEST_F(BridgeTest, AccessLayerAnswersEveryCallerAsDesigned) {
  // Sixteen characters starting with "zzz", which is the part the JSON 401 quotes back.
  const std::string wrong = "zzzWRONGtoken999";
  const std::string evil = "https://evil.example";
  // The JSON refusal quotes only the first three characters of the expected token and of the token
  // received.
  const std::string json_401 =
      "{\"error\":\"Unauthorized: Bridge token mismatch\",\"reason\":\"Aplikasi desktop "
      "mengharapkan token [" +
      token_.substr(0, 3) +
      "...], tetapi browser mengirim token [zzz...].\",\"solution\":"
      "\"Pastikan 'Bridge Token' di pengaturan browser sama dengan 'Bridge Token' di pengaturan "
      "aplikasi desktop.\"}\n";
  const std::string plain_401 = "Unauthorized: Bridge token mismatch\n";
  struct Case {
    const char* name;
    std::string from, method, target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string answer;
    std::string content_type;
  };
  const std::vector<Case> cases = {
      {"preflight to a path without a route, no token, not loopback",
       "127.0.0.2",
       "OPTIONS",
       "/no/such/path",
       {{"Origin", evil}, {"Access-Control-Request-Private-Network", "true"}},
       "",
       204,
       "",
       "<absent>"},
      {"status from 127.0.0.1 without token",
       "127.0.0.1",
       "GET",
       "/status",
       {},
       "",
       200,
       kStatusBody,
       "application/json"},
      {"status from ::1 without token",
       "::1",
       "GET",
       "/status",
       {},
       "",
       200,
       kStatusBody,
       "application/json"},
      {"status from ::ffff:127.0.0.1 without token",
       "::ffff:127.0.0.1",
       "GET",
       "/status",
       {},
       "",
       200,
       kStatusBody,
       "application/json"},
      {"status from 127.0.0.2 without token",
       "127.0.0.2",
       "GET",
       "/status",
       {},
       "",
       401,
       plain_401,
       "text/plain; charset=utf-8"},
      {"status from 127.0.0.10 (::ffff:127.0.0.10) without token",
       "127.0.0.10",
       "GET",
       "/status",
       {},
       "",
       401,
       plain_401,
       "text/plain; charset=utf-8"},
      {"status from 127.0.0.2 with the token",
       "127.0.0.2",
       "POST",
       "/status",
       {{"X-Bridge-Token", token_}},
       "",
       200,
       kStatusBody,
       "application/json"},
      {"header wrong, query right: the header counts",
       "127.0.0.2",
       "POST",
       "/drawer/kick?token=" + token_,
       {{"X-Bridge-Token", wrong}},
       "",
       401,
       plain_401,
       "text/plain; charset=utf-8"},
      {"header right, query wrong",
       "127.0.0.2",
       "POST",
       "/drawer/kick?token=" + wrong,
       {{"X-Bridge-Token", token_}},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"no header: the query parameter",
       "127.0.0.2",
       "POST",
       "/drawer/kick?token=" + token_,
       {},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"empty header: the query parameter",
       "127.0.0.2",
       "POST",
       "/drawer/kick?token=" + token_,
       {{"X-Bridge-Token", ""}},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"token one character short",
       "127.0.0.2",
       "POST",
       "/drawer/kick",
       {{"X-Bridge-Token", token_.substr(0, 15)}},
       "",
       401,
       plain_401,
       "text/plain; charset=utf-8"},
      {"loopback, untrusted origin, wrong token: JSON",
       "127.0.0.1",
       "POST",
       "/drawer/kick",
       {{"Origin", evil}, {"X-Bridge-Token", wrong}},
       "",
       401,
       json_401,
       "application/json"},
      {"loopback, Origin null is not trusted",
       "::1",
       "POST",
       "/print/receipt",
       {{"Origin", "null"}, {"X-Bridge-Token", wrong}},
       kReceiptBody,
       401,
       json_401,
       "application/json"},
      {"loopback, untrusted origin, right token",
       "127.0.0.1",
       "POST",
       "/drawer/kick",
       {{"Origin", evil}, {"X-Bridge-Token", token_}},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"loopback, no Origin, no token",
       "127.0.0.1",
       "POST",
       "/drawer/kick",
       {},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"loopback, no Origin, addressed as localhost",
       "::1",
       "POST",
       "/drawer/kick",
       {{"Host", "localhost:12348"}},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"loopback, no Origin, but addressed by a foreign name (DNS rebinding)",
       "127.0.0.1",
       "GET",
       "/printers",
       {{"Host", "evil.example:12348"}, {"X-Bridge-Token", wrong}},
       "",
       401,
       json_401,
       "application/json"},
      {"loopback, trusted origin, wrong token",
       "::1",
       "POST",
       "/drawer/kick",
       {{"Origin", kTrustedOrigin}, {"X-Bridge-Token", wrong}},
       "",
       200,
       "Success",
       "text/plain; charset=utf-8"},
      {"trusted origin from another machine still needs the token",
       "127.0.0.2",
       "POST",
       "/drawer/kick",
       {{"Origin", kTrustedOrigin}},
       "",
       401,
       plain_401,
       "text/plain; charset=utf-8"},
      {"origin differing in letter case is not trusted",
       "127.0.0.1",
       "POST",
       "/drawer/kick",
       {{"Origin", "https://KASIR.dagamora.test"}, {"X-Bridge-Token", wrong}},
       "",
       401,
       json_401,
       "application/json"},
      {"GET on a print route with the token: 405",
       "127.0.0.1",
       "GET",
       "/print/receipt",
       {{"Origin", evil}, {"X-Bridge-Token", token_}},
       "",
       405,
       "Method not allowed\n",
       "text/plain; charset=utf-8"},
      {"GET on a print route without the token: 401 first",
       "127.0.0.2",
       "GET",
       "/print/receipt",
       {},
       "",
       401,
       plain_401,
       "text/plain; charset=utf-8"},
      {"fractional quantity",
       "127.0.0.1",
       "POST",
       "/print/receipt",
       {},
       R"({"items": [{"product_name": "Gula", "quantity": 1.5, "price": 1, "total": 1}]})",
       400,
       "Invalid request body\n",
       "text/plain; charset=utf-8"},
      {"text for a number",
       "127.0.0.1",
       "POST",
       "/print/session-close",
       {},
       R"({"expected": "5000"})",
       400,
       "Invalid request body\n",
       "text/plain; charset=utf-8"},
      {"empty body",
       "127.0.0.1",
       "POST",
       "/print/session-open",
       {},
       "",
       400,
       "Invalid request body\n",
       "text/plain; charset=utf-8"},
      {"a JSON array is not an object",
       "127.0.0.1",
       "POST",
       "/print/receipt",
       {},
       "[]",
       400,
       "Invalid request body\n",
       "text/plain; charset=utf-8"},
      {"unknown path with the token",
       "127.0.0.2",
       "GET",
       "/status/",
       {{"X-Bridge-Token", token_}},
       "",
       404,
       "",
       "<absent>"},
  };
  // Every case goes through Call on a fresh connection, so no state carries over between cases
  // apart from the spooler's job list.
  for (const Case& c : cases) {
    Reply r = Call(c.from, c.method, c.target, c.headers, c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
    // The 204 preflight and the 404 have no Content-Type to compare.
    if (c.status != 204 && c.status != 404) {
      EXPECT_EQ(r.Header("Content-Type"), c.content_type) << c.name;
    }
    // nosniff is expected exactly on plain-text error answers, and must be absent from every other
    // answer.
    bool plain_error = c.status >= 400 && c.content_type.starts_with("text/plain");
    EXPECT_EQ(r.Header("X-Content-Type-Options"), plain_error ? "nosniff" : "<absent>") << c.name;
    // The reply echoes the request's Origin, or "*" when none was sent. This holds on refusals,
    // preflights and 404s alike, as do the other CORS headers below.
    std::string origin = "*";
    for (const auto& [name, value] : c.headers) {
      if (name == "Origin") origin = value;
    }
    EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), origin) << c.name;
    EXPECT_EQ(r.Header("Access-Control-Allow-Methods"), "POST, GET, OPTIONS, PUT, DELETE")
        << c.name;
    EXPECT_EQ(r.Header("Access-Control-Allow-Headers"),
              "X-Bridge-Token, Content-Type, Access-Control-Allow-Private-Network")
        << c.name;
    EXPECT_EQ(r.Header("Access-Control-Allow-Private-Network"), "true") << c.name;
    EXPECT_EQ(r.Header("Access-Control-Allow-Credentials"), "true") << c.name;
    EXPECT_EQ(r.Header("Access-Control-Max-Age"), "1728000") << c.name;
    EXPECT_EQ(r.Header("Vary"), "Origin, Access-Control-Request-Private-Network") << c.name;
  }
  // Only the cases answered "Success" reached the printer.
  EXPECT_EQ(spooler_.Jobs().size(), 7u);
}

TEST_F(BridgeTest, WritesTheRequestAndAccessLines) {
  // Four calls: an untokened status, a trusted-origin bypass, a denial with a two-character token,
  // and a path carrying an encoded line feed.
  Call("127.0.0.1", "GET", "/status");
  Call("::1", "POST", "/drawer/kick", {{"Origin", kTrustedOrigin}, {"X-Bridge-Token", "abcdefg"}});
  Call("127.0.0.1", "POST", "/drawer/kick",
       {{"Origin", "https://evil.example"}, {"X-Bridge-Token", "ab"}});
  Call("127.0.0.2", "GET", "/printers%0A[Bridge]%20FAKE");

  std::vector<std::string> lines = log_.Lines();
  auto has_line = [&](const std::string& prefix, const std::string& suffix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(prefix) && l.ends_with(suffix);
    });
  };
  // An IPv4 caller is logged in its IPv4-mapped IPv6 form, and a missing Origin is logged as empty
  // parentheses.
  EXPECT_TRUE(has_line("[Bridge Request] GET /status from [::ffff:127.0.0.1]:", " (Origin: )"));
  EXPECT_TRUE(has_line("[Bridge Request] POST /drawer/kick from [::1]:",
                       std::string(" (Origin: ") + kTrustedOrigin + ")"));
  EXPECT_TRUE(log_.Has(std::string("[Bridge Bypass] Token mismatch but ALLOWED for localhost + "
                                   "trusted origin (") +
                       kTrustedOrigin + ")"));
  // The received token "ab" is shorter than three characters and is logged whole, while the
  // expected token is cut to three characters.
  EXPECT_TRUE(has_line("[Bridge Auth DENIED] Token mismatch from [::ffff:127.0.0.1]:",
                       ". Expected: [" + token_.substr(0, 3) +
                           "...], Received: [ab]. Path: "
                           "/drawer/kick"));
  // A line feed smuggled into the path stays inside the one log line.
  EXPECT_TRUE(has_line("[Bridge Request] GET /printers\\x0a[Bridge] FAKE from [::ffff:127.0.0.2]:",
                       "(Origin: )"));
  // No captured line may contain a line feed, whatever the request held.
  for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(BridgeTest, PrintsWhatTheBoundMethodsWouldPrint) {
  // A store name and receipt text are set so the header and footer of each document carry known
  // text.
  ASSERT_TRUE(db_->Exec(nullptr,
                        "UPDATE settings SET store_name = 'Toko Sinar', "
                        "receipt_text = 'Sampai jumpa'")
                  .ok());
  Setting s = *settings_.GetSettings();
  // The expected bytes come from the same composers, fed the same settings and fixed print time,
  // so the bridge must print them unchanged.
  PrintSettings ps = PrintSettingsFrom(s);
  OrderRequest order;
  ASSERT_TRUE(FromJson(Json::parse(kReceiptBody), order).ok());
  SessionOpenPrintRequest open{3, "siti", 150000, R"({"100000": 1, "50000": 1})"};
  // ToJson turns both structs into request bodies, so the route's parsing of its body is also
  // checked against the composed slip.
  SessionClosePrintRequest close{3, "siti", 150000, 27500, 177500, 172500, -5000, "{}"};

  struct Case {
    const char* name;
    const char* path;
    std::string body;
    std::string document;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"receipt", "/print/receipt", kReceiptBody, "Receipt",
       ComposeSaleReceipt(OrderFromRequest(order), ps.header, ps.receipt_text, FixedPrintTime())},
      {"shift opening, although print_session_slip is off", "/print/session-open",
       ToJson(open).dump(), "SessionOpen",
       ComposeSessionOpenSlip(open, ps.header, FixedPrintTime())},
      {"shift closing, although print_session_slip is off", "/print/session-close",
       ToJson(close).dump(), "SessionClose",
       ComposeSessionCloseSlip(close, ps.header, FixedPrintTime())},
      {"drawer, body not read", "/drawer/kick", "not json", "KickDrawer",
       std::string("\x1b\x70\x00\x19\xfa", 5)},
  };
  for (const Case& c : cases) {
    size_t before = spooler_.Jobs().size();
    Reply r = Call("127.0.0.2", "POST", c.path, {{"X-Bridge-Token", token_}}, c.body);
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.body, "Success") << c.name;
    std::vector<MemorySpooler::Job> jobs = spooler_.Jobs();
    // Exactly one new job per call, recorded on the configured printer under the document name
    // given in the case.
    ASSERT_EQ(jobs.size(), before + 1) << c.name;
    EXPECT_EQ(jobs.back().printer, "POS58 Thermal") << c.name;
    EXPECT_EQ(jobs.back().document, c.document) << c.name;
    EXPECT_EQ(jobs.back().bytes, c.bytes) << c.name;
  }

  Reply printers = Call("127.0.0.2", "GET", "/printers", {{"X-Bridge-Token", token_}});
  EXPECT_EQ(printers.status, 200);
  EXPECT_EQ(printers.Header("Content-Type"), "application/json");
  // The printer list is a JSON array of names followed by a newline.
  EXPECT_EQ(printers.body, "[\"POS58 Thermal\"]\n");
}

TEST_F(BridgeTest, PrintingFailuresComeBackAsPlainText500) {
  // Listing printers fails and opening the printer fails, and each route reports its own message
  // as plain text.
  spooler_.FailAt(SpoolStep::kEnumerate, "cups tidak berjalan");
  spooler_.FailOpen("POS58 Thermal", "printer offline");
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"receipt", "POST", "/print/receipt", kReceiptBody,
       "gagal membuka printer 'POS58 Thermal': printer offline (Pastikan printer ONLINE)\n"},
      {"drawer", "POST", "/drawer/kick", "",
       "gagal membuka printer untuk kick drawer: printer offline\n"},
      {"printer list", "GET", "/printers", "", "cups tidak berjalan\n"},
  };
  for (const Case& c : cases) {
    Reply r = Call("127.0.0.1", c.method, c.path, {}, c.body);
    EXPECT_EQ(r.status, 500) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << c.name;
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << c.name;
  }
  // Every job the spooler recorded ends marked as ended, so a failed print leaves no job open.
  for (const auto& job : spooler_.Jobs()) EXPECT_TRUE(job.ended);
}

TEST_F(BridgeTest, UnreadableSettingsFailClosedForCallersThatNeedTheToken) {
  // With the settings unreadable there is no configured printer, so the loopback cases below print
  // on this default printer.
  spooler_.SetDefaultPrinter("POS58 Thermal");
  // The next line shows that storing 2 in this column makes the settings unreadable.
  ASSERT_TRUE(db_->Exec(nullptr, "UPDATE settings SET print_session_slip = 2").ok());
  ASSERT_FALSE(settings_.GetSettings().ok());
  struct Case {
    const char* name;
    std::string from;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"loopback, no Origin: printed on the detected printer", "127.0.0.1", {}, 200, "Success"},
      {"loopback, trusted origin", "::1", {{"Origin", kTrustedOrigin}}, 200, "Success"},
      {"loopback, untrusted origin, even with the right token",
       "127.0.0.1",
       {{"Origin", "https://evil.example"}, {"X-Bridge-Token", token_}},
       503,
       "Bridge unavailable: settings cannot be read\n"},
      {"another machine with the right token",
       "127.0.0.2",
       {{"X-Bridge-Token", token_}},
       503,
       "Bridge unavailable: settings cannot be read\n"},
  };
  for (const Case& c : cases) {
    // Callers that need no token still print, while the two that can only pass with the token get
    // 503 before any token check.
    Reply r = Call(c.from, "POST", "/drawer/kick", c.headers);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
  }
  // Only the two loopback cases printed, both on the default printer.
  ASSERT_EQ(spooler_.Jobs().size(), 2u);
  EXPECT_EQ(spooler_.Jobs()[0].printer, "POS58 Thermal");
  // The untokened status check from loopback still answers while the settings are unreadable.
  EXPECT_EQ(Call("127.0.0.1", "GET", "/status").status, 200);
  EXPECT_TRUE(log_.HasPrefix("[Bridge Auth] DENIED: settings unreadable ("));
}

TEST_F(BridgeTest, RefusedBodyDoesNotSpoilTheNextRequestOnTheConnection) {
  // A caller that is not loopback sends no token, so the receipt is refused before its body is
  // read, and the body is still on the socket.
  int fd = Connect("127.0.0.2", "127.0.0.1", port_);
  ASSERT_GE(fd, 0);
  SendAll(fd, RequestText("POST", "/print/receipt", {}, kReceiptBody, /*keep_alive=*/true));
  Reply refused = ReadReply(fd);
  SendAll(fd, RequestText("GET", "/status", {{"X-Bridge-Token", token_}}, "", true));
  Reply next = ReadReply(fd);
  close(fd);
  EXPECT_EQ(refused.status, 401);
  // Either the same connection answers the next request properly, or the
  // server closed it so that the client retries on a fresh one; a garbled
  // answer is never acceptable.
  if (next.status != 0) {
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, kStatusBody);
  } else {
    EXPECT_EQ(refused.Header("Connection"), "close");
  }
  // The refused receipt never printed, and /status prints nothing.
  EXPECT_TRUE(spooler_.Jobs().empty());
}

// Every idle keep-alive connection holds one server thread; a browser keeps
// several. A new request must not wait for one of them to time out.
TEST_F(BridgeTest, AnswersAtOnceWhileSixteenIdleConnectionsAreOpen) {
  std::vector<int> idle;
  // Sixteen keep-alive connections, each answered once and then left idle while the timed request
  // runs.
  for (int i = 0; i < 16; ++i) {
    int fd = Connect("127.0.0.1", "127.0.0.1", port_);
    ASSERT_GE(fd, 0);
    SendAll(fd, RequestText("GET", "/status", {}, "", /*keep_alive=*/true));
    EXPECT_EQ(ReadReply(fd).status, 200);
    idle.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  Reply r = Call("127.0.0.1", "GET", "/status");
  auto waited = std::chrono::steady_clock::now() - start;
  for (int fd : idle) close(fd);
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(waited, 1s) << "the library's own pool made this wait about 5 s";
}

// Headers and body leave in two writes; without TCP_NODELAY the body waits
// for the client's delayed ACK (about 40 ms) on every reused connection.
TEST_F(BridgeTest, ReusedConnectionsAnswerWithoutTheDelayedAckPause) {
  int fd = Connect("127.0.0.1", "127.0.0.1", port_);
  ASSERT_GE(fd, 0);
  std::vector<double> ms;
  // Twenty-one rounds on one connection; after sorting, ms[10] is the median.
  for (int i = 0; i < 21; ++i) {
    auto start = std::chrono::steady_clock::now();
    SendAll(fd, RequestText("GET", "/status", {}, "", /*keep_alive=*/true));
    Reply res = ReadReply(fd);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    ASSERT_EQ(res.status, 200);
  }
  close(fd);
  std::sort(ms.begin(), ms.end());
  // A median below 20 ms rules out a pause of about 40 ms on most requests.
  EXPECT_LT(ms[ms.size() / 2], 20.0) << "median of reused-connection requests, ms";
}

TEST_F(BridgeTest, SecondInstanceOnTheSamePortLogsFatalAndTheFirstKeepsServing) {
  // The second service shares the spooler and the settings, so it reads the same port and tries to
  // bind it.
  PrintService other_print(spooler_, FixedPrintTime);
  {
    BridgeService second(other_print, settings_, {});
    second.Start();
    // The port is already held by the fixture's bridge, so the second one reports that it is not
    // listening, and the log below gives the reason.
    EXPECT_FALSE(second.WaitUntilListening());
    EXPECT_TRUE(
        log_.Has("[Bridge] Server attempting to start on :" + std::to_string(port_) + "..."));
    EXPECT_TRUE(log_.Has("[Bridge] FATAL ERROR: listen tcp :" + std::to_string(port_) +
                         ": bind: Address already in use. Port " + std::to_string(port_) +
                         " is already occupied by another process."));
    EXPECT_FALSE(log_.Has("[Bridge] Server is now listening on port " + std::to_string(port_)));
  }
  // Sharing the port (SO_REUSEPORT) would have sent some of these to the
  // second server; all of them reach the first.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Call("127.0.0.1", "GET", "/status").status, 200) << i;
}

TEST(BridgeStartTest, LogsTheStartAndFallsBackToThePortDefault) {
  LogCapture log;
  testing::TempDir dir;
  std::shared_ptr<Database> db = *testing::FirstStart(dir.path());
  SettingRepository repository(db);
  SettingService settings(repository);
  MemorySpooler spooler;
  PrintService print(spooler, FixedPrintTime);

  int port = FreePort();
  // The port is written straight into the row, and the next line shows that Start creates the
  // token.
  ASSERT_TRUE(db->Exec(nullptr, "UPDATE settings SET bridge_port = " + std::to_string(port)).ok());
  log.Clear();
  {
    BridgeService bridge(print, settings, {});
    bridge.Start();
    ASSERT_TRUE(bridge.WaitUntilListening());
    // A successful start writes exactly these two lines.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "[Bridge] Server attempting to start on :" + std::to_string(port) + "...",
                  "[Bridge] Server is now listening on port " + std::to_string(port)}));
    // Start created the token that every caller but trusted local pages needs.
    EXPECT_EQ(repository.Get()->bridge_token.size(), kBridgeTokenLength);
  }

  log.Clear();
  // With no settings row, Start falls back to port 12348 and logs why. The test does not wait for
  // listening, since 12348 may be taken on the host.
  ASSERT_TRUE(db->Exec(nullptr, "DELETE FROM settings").ok());
  BridgeService bridge(print, settings, {});
  bridge.Start();
  EXPECT_EQ(bridge.port(), 12348);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_TRUE(
      log.Lines()[0].starts_with("Bridge: pengaturan belum ada, memakai port default 12348: "))
      << log.Lines()[0];
  bridge.Stop();
}

// The access rule alone, as a table: the decision, the answer when refused,
// and the last log line.
TEST(BridgeAccessTest, DecidesEveryCallerAsATable) {
  // A sixteen-character token, the length the "one character short" bridge case cuts from.
  const std::string token = "abcdefghijklmnop";
  Setting with_token;
  with_token.bridge_token = token;
  Setting without_token;
  // The three states the decision can read: a stored token, an empty token, and an error.
  const Result<Setting> stored = with_token;
  const Result<Setting> empty = without_token;
  const Result<Setting> unreadable = Status::Error("disk I/O error");
  const std::vector<std::string> trusted = {kTrustedOrigin};
  const std::string local = "[::ffff:127.0.0.1]:5000";
  const std::string away = "[::ffff:127.0.0.2]:5000";
  struct Case {
    const char* name;
    // The fields are given in order as method, path, peer address, Origin, Host, and token.
    BridgeAccessRequest request;
    const Result<Setting>* settings;
    bool allowed;
    // Checked only when refused; the preflight counts as not allowed and carries its 204 answer.
    int status;  // when refused
    std::string body_start;
    std::string last_log_start;
  };
  const std::vector<Case> cases = {
      {"preflight from anywhere",
       {"OPTIONS", "/x", away, "https://evil.example", "h", ""},
       &unreadable,
       false,
       204,
       "",
       "[Bridge Request] OPTIONS /x from " + away},
      {"status from this PC without token",
       {"GET", "/status", local, "", "127.0.0.1", ""},
       &unreadable,
       true,
       0,
       "",
       "[Bridge Request]"},
      {"status from 127.0.0.1 plain",
       {"GET", "/status", "127.0.0.1:80", "", "", ""},
       &unreadable,
       true,
       0,
       "",
       "[Bridge Request]"},
      {"status from another machine without token",
       {"GET", "/status", away, "", "x", ""},
       &stored,
       false,
       401,
       "Unauthorized: Bridge token mismatch\n",
       "[Bridge Auth DENIED] Token mismatch from " + away},
      {"another machine with the token",
       {"POST", "/drawer/kick", away, "", "x", token},
       &stored,
       true,
       0,
       "",
       "[Bridge Request]"},
      {"this PC, trusted origin, wrong token",
       {"POST", "/drawer/kick", "[::1]:9", kTrustedOrigin, "x", "zz"},
       &stored,
       true,
       0,
       "",
       "[Bridge Bypass] Token mismatch but ALLOWED for localhost + trusted origin"},
      {"this PC, foreign Host, no Origin",
       {"GET", "/printers", local, "", "evil.example:1", ""},
       &stored,
       false,
       401,
       "{\"error\":\"Unauthorized: Bridge token mismatch\"",
       "[Bridge Auth DENIED]"},
      {"this PC, localhost, no Origin",
       {"GET", "/printers", local, "", "LOCALHOST:1", ""},
       &stored,
       true,
       0,
       "",
       "[Bridge Bypass]"},
      {"no stored token, this PC",
       {"POST", "/drawer/kick", local, "https://a", "x", ""},
       &empty,
       true,
       0,
       "",
       "[Bridge Request]"},
      {"no stored token, another machine",
       {"POST", "/drawer/kick", away, "", "x", ""},
       &empty,
       false,
       401,
       "Bridge unauthorized: No token set\n",
       "[Bridge Auth] DENIED: No token configured"},
      {"unreadable settings, trusted page on this PC",
       {"POST", "/drawer/kick", local, kTrustedOrigin, "x", ""},
       &unreadable,
       true,
       0,
       "",
       "[Bridge Request]"},
      {"unreadable settings, another machine with a token",
       {"POST", "/drawer/kick", away, "", "x", token},
       &unreadable,
       false,
       503,
       "Bridge unavailable: settings cannot be read\n",
       "[Bridge Auth] DENIED: settings unreadable (disk I/O error), request from " + away},
      {"control bytes are escaped in the log",
       {"GET", "/a\nb", away, "", "x", token},
       &stored,
       true,
       0,
       "",
       "[Bridge Request] GET /a\\x0ab from"},
  };
  for (const Case& c : cases) {
    BridgeAccessDecision d = DecideBridgeAccess(
        c.request, [&] { return *c.settings; }, trusted);
    EXPECT_EQ(d.allowed, c.allowed) << c.name;
    if (!c.allowed) {
      EXPECT_EQ(d.response.status, c.status) << c.name;
      EXPECT_TRUE(d.response.body.starts_with(c.body_start)) << c.name << ": " << d.response.body;
    }
    // The CORS Origin echo is part of every decision, whether allowed or refused.
    EXPECT_EQ(d.response.Header("Access-Control-Allow-Origin"),
              c.request.origin.empty() ? "*" : c.request.origin)
        << c.name;
    ASSERT_FALSE(d.log_lines.empty()) << c.name;
    // The request line always comes first, and the last line names the outcome: a bypass, a denial
    // or the request itself.
    EXPECT_TRUE(d.log_lines.front().starts_with("[Bridge Request] ")) << c.name;
    EXPECT_TRUE(d.log_lines.back().starts_with(c.last_log_start))
        << c.name << ": " << d.log_lines.back();
  }
}

TEST(BridgeOriginsTest, ConfiguredListIsSplitIntoOrigins) {
  // As browsers send them: lower case, no default port, no trailing slash.
  EXPECT_EQ(
      ParseWebOrigins(" HTTPS://Kasir.Dagamora.id:443/, http://localhost:5173;;http://a.id:80"),
      (std::vector<std::string>{"https://kasir.dagamora.id", "http://localhost:5173",
                                "http://a.id"}));
  // Every default origin has a scheme and no slash after the host, so nothing follows the host and
  // port.
  for (const std::string& origin : DefaultTrustedWebOrigins()) {
    EXPECT_NE(origin.find("://"), std::string::npos) << origin;
    EXPECT_EQ(origin.find('/', origin.find("://") + 3), std::string::npos) << origin;
  }
}

// The whole road through the real CUPS queue: the bytes the printer receives
// are the receipt.
TEST(BridgeCupsTest, ReceiptReachesTheCupsQueueByteForByte) {
  // The test is skipped unless it runs as root.
  if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
  Result<std::unique_ptr<testing::PrivateCupsd>> cupsd = testing::PrivateCupsd::Start();
  ASSERT_TRUE(cupsd.ok()) << cupsd.status().message();
  // A queue whose received jobs the test can read back.
  ASSERT_TRUE((*cupsd)->AddCaptureQueue("POS58_Thermal").ok());

  testing::TempDir dir;
  std::shared_ptr<Database> db = *testing::FirstStart(dir.path());
  SettingRepository repository(db);
  SettingService settings(repository);
  Setting s = *settings.GetSettings();
  s.bridge_port = FreePort();
  s.printer_name = "POS58_Thermal";
  ASSERT_TRUE(settings.UpdateSettings(s).ok());
  CupsSpooler spooler;
  PrintService print(spooler, FixedPrintTime);
  BridgeService bridge(print, settings, {});
  bridge.Start();
  ASSERT_TRUE(bridge.WaitUntilListening());

  Reply r = Send(
      "127.0.0.2", "127.0.0.1", static_cast<int>(s.bridge_port),
      RequestText("POST", "/print/receipt", {{"X-Bridge-Token", s.bridge_token}}, kReceiptBody));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "Success");

  int job = (*cupsd)->NewestJobId("POS58_Thermal");
  // The newest job on the queue is awaited for up to 30 seconds before its title and bytes are
  // compared.
  Result<testing::PrivateCupsd::Captured> captured = (*cupsd)->WaitForJob(job, 30s);
  ASSERT_TRUE(captured.ok()) << captured.status().message();
  OrderRequest order;
  ASSERT_TRUE(FromJson(Json::parse(kReceiptBody), order).ok());
  PrintSettings ps = PrintSettingsFrom(s);
  EXPECT_EQ(captured->title, "Receipt");
  // The bytes CUPS captured must equal the receipt composed from the same order, settings and
  // fixed time.
  EXPECT_EQ(captured->bytes, ComposeSaleReceipt(OrderFromRequest(order), ps.header, ps.receipt_text,
                                                FixedPrintTime()));
}

}  // namespace
}  // namespace dagamora
