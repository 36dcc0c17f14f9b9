// How long the sales outbox takes to empty a backlog of 100 queued sales
// once the service answers: from the moment the page hands over a session
// until the last sale has left the local database. Beside it, measured in
// the same round against the same service, the time of 100 POST /orders
// sent one after another by the same HTTP client (the floor the outbox
// cannot beat: it sends one sale at a time, oldest first). Also the time a
// Queue call takes (one synced write transaction: the page waits for it).
//
// Against the real cloud service when its program is given (or found at
// build/dagamora-cloud): started with its demo store on a loopback port and
// a SQLite file in a temporary folder; the demo cashier signs in and opens a
// shift, the demo administrator adds one product with ample stock. Without
// it, against the scripted loopback stand-in that answers 201 at once.
//
// Run: build/bench/outbox_bench [--cloud PROGRAM] [--rounds N] [--loopback]
// Prints each round and the medians. Log lines are discarded during rounds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/common/log.h"
#include "backend/models/json_codec.h"
#include "backend/platform/http/client.h"
#include "backend/repository/outbox_repository.h"
#include "backend/services/outbox_delivery.h"
#include "backend/services/outbox_service.h"
#include "tests/support/first_start.h"
#include "tests/support/raw_http.h"
#include "tests/support/scripted_cloud.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSales = 100;

void Fail(const std::string& why) {
  std::fprintf(stderr, "outbox_bench: %s\n", why.c_str());
  std::exit(1);
}

testing::HttpReply Call(int port, const std::string& method, const std::string& path,
                        const std::string& body, const std::string& token = "") {
  int fd = testing::ConnectFrom("127.0.0.1", "127.0.0.1", port);
  if (fd < 0) return {};
  std::string request = method + " " + path +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        "Content-Type: application/json\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  testing::SendAll(fd, request);
  testing::HttpReply reply = testing::ReadReply(fd);
  close(fd);
  return reply;
}

Json Must(const testing::HttpReply& reply, int status, const std::string& what) {
  if (reply.status != status) {
    Fail(what + ": HTTP " + std::to_string(reply.status) + " " + reply.body);
  }
  return Json::parse(reply.body);
}

// The service under test: its base URL and a cashier who may sell.
struct Target {
  std::string base_url;
  std::string token;
  int64_t user_id = 1;
  std::string body;  // one sale's POST /orders body
  std::string name;
};

// The real service with its demo store, stopped when this goes.
class RealCloud {
 public:
  explicit RealCloud(const std::string& program) {
    port_ = testing::FreeLoopbackPort();
    std::string log = dir_.File("cloud.log");
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      std::string listen = "127.0.0.1:" + std::to_string(port_);
      std::string database = "sqlite:" + dir_.File("cloud.db");
      execl(program.c_str(), program.c_str(), "--listen", listen.c_str(), "--database",
            database.c_str(), "--data-dir", dir_.path().c_str(), "--demo", nullptr);
      _exit(127);
    }
    auto give_up = Clock::now() + std::chrono::seconds(60);
    while (testing::Get(port_, "/api/health").status != 200) {
      if (Clock::now() > give_up) Fail("the cloud service did not start (see " + log + ")");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~RealCloud() {
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  Target Prepare() {
    std::ifstream in(dir_.File("initial-passwords.txt"));
    std::string passwords((std::istreambuf_iterator<char>(in)), {});
    auto password = [&](const std::string& role) {
      std::smatch m;
      if (!std::regex_search(passwords, m, std::regex("(^|\n)" + role + ": (\\S+)"))) {
        Fail("no demo password for " + role);
      }
      return m[2].str();
    };
    auto login = [&](const std::string& role) {
      Json body = {{"store_id", "toko-demo"}, {"username", role}, {"password", password(role)}};
      return Must(Call(port_, "POST", "/api/login", body.dump()), 200, "login " + role);
    };
    Json admin = login("admin");
    std::string admin_token = admin["access_token"];
    Must(Call(port_, "POST", "/api/vault/deposit", R"({"amount":1000000000})", admin_token), 201,
         "deposit");
    Json product = Must(Call(port_, "POST", "/api/products",
                             R"({"barcode":"8991000777001","name":"Barang Antrean",)"
                             R"("cost_price":2000,"selling_price":2500,)"
                             R"("shelf_stock":100000000,"warehouse_stock":0})",
                             admin_token),
                        201, "product");
    Json cashier = login("kasir");
    Target target;
    target.token = cashier["access_token"];
    target.user_id = cashier["user"]["id"];
    Must(
        Call(
            port_, "POST", "/api/sessions/open",
            R"({"start_amount":100000,"start_denoms":"{\"100000\": 1, \"50000\": 0, \"20000\": 0, )"
            R"(\"10000\": 0, \"5000\": 0, \"2000\": 0, \"1000\": 0, \"500\": 0, \"200\": 0, )"
            R"(\"100\": 0}"})",
            target.token),
        201, "open shift");
    int64_t id = product["id"];
    target.body = R"({"total_amount":2500,"tax_amount":0,"discount":0,"final_amount":2500,)"
                  R"("payment_method":"Cash","amount_paid":5000,"change_amount":2500,)"
                  R"("items":[{"product_id":)" +
                  std::to_string(id) + R"(,"quantity":1,"price":2500,"discount":0,"total":2500}]})";
    target.base_url = "http://127.0.0.1:" + std::to_string(port_) + "/api";
    target.name = "the cloud service (SQLite)";
    return target;
  }

 private:
  testing::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct RoundTimes {
  double queue_ms = 0;  // the 100 Queue calls (each one synced transaction)
  double empty_ms = 0;  // from the session to an empty outbox
};

// One round: 100 sales queued without a session, then the session; the
// time until the outbox is empty.
RoundTimes EmptyTheOutbox(const Target& target, int round, const std::string& seeded) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/database");
  std::filesystem::copy_file(seeded, dir.path() + "/database/pos.db");
  std::shared_ptr<Database> db = *Database::Open(dir.path() + "/database/pos.db");
  OutboxRepository repository(db);
  OutboxService service(repository);
  http::BeastClient client;
  OutboxDelivery delivery(service, client);
  RoundTimes times;
  Clock::time_point queue_start = Clock::now();
  for (int i = 0; i < kSales; ++i) {
    OutboxEntry entry;
    entry.idempotency_key = "outbox-r" + std::to_string(round) + "-" + std::to_string(i);
    entry.user_id = target.user_id;
    entry.user_name = "kasir";
    entry.sold_at = "2026-12-15T10:00:00Z";
    entry.body = target.body;
    if (!service.Queue(entry).ok()) Fail("queue");
  }
  times.queue_ms = Ms(Clock::now() - queue_start);
  delivery.Start();
  Clock::time_point start = Clock::now();
  if (!service.SetCloudSession(target.base_url, target.token, target.user_id).ok()) {
    Fail("session");
  }
  while (true) {
    Result<OutboxStatus> status = service.GetStatus();
    if (!status.ok()) Fail(status.status().message());
    if (status->refused > 0) Fail("a sale was refused: " + status->entries[0].last_error);
    if (status->pending == 0) break;
    // Coarse enough not to take the CPU from the delivery thread it measures.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  times.empty_ms = Ms(Clock::now() - start);
  return times;
}

// The same number of sales POSTed directly, one after another.
double DirectPosts(const Target& target, int round) {
  http::BeastClient client;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kSales; ++i) {
    std::string key = "direct-r" + std::to_string(round) + "-" + std::to_string(i);
    Result<http::ClientResponse> answer = client.Post(target.base_url + "/orders",
                                                      {{"Authorization", "Bearer " + target.token},
                                                       {"Idempotency-Key", key},
                                                       {"Content-Type", "application/json"}},
                                                      target.body);
    if (!answer.ok()) Fail(answer.status().message());
    if (answer->status != 201) Fail("direct POST: HTTP " + std::to_string(answer->status));
  }
  return Ms(Clock::now() - start);
}

int Main(int argc, char** argv) {
  std::string program = "build/dagamora-cloud";
  int rounds = 5;
  bool loopback = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--cloud" && i + 1 < argc) {
      program = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--loopback") {
      loopback = true;
    } else {
      Fail("usage: outbox_bench [--cloud PROGRAM] [--rounds N] [--loopback]");
    }
  }

  testing::TempDir first_start;
  if (!testing::FirstStart(first_start.path()).ok()) Fail("first start");
  std::string seeded = first_start.path() + "/database/pos.db";

  std::unique_ptr<RealCloud> cloud;
  std::unique_ptr<testing::ScriptedCloud> stand_in;
  Target target;
  if (!loopback && access(program.c_str(), X_OK) == 0) {
    cloud = std::make_unique<RealCloud>(program);
    target = cloud->Prepare();
  } else {
    stand_in = std::make_unique<testing::ScriptedCloud>();
    target.base_url = stand_in->BaseUrl();
    target.token = "bench-token";
    target.body = R"({"total_amount":2500,"final_amount":2500,"items":[]})";
    target.name = "the scripted loopback stand-in (answers 201 at once)";
  }

  SetLogSink([](const std::string&) {});
  std::printf("%d queued sales against %s, %d rounds\n", kSales, target.name.c_str(), rounds);
  std::printf("%-6s %14s %14s %14s\n", "round", "outbox ms", "direct ms", "queue 100 ms");
  std::vector<double> outbox, direct, queue;
  for (int round = 0; round < rounds; ++round) {
    RoundTimes times = EmptyTheOutbox(target, round, seeded);
    outbox.push_back(times.empty_ms);
    queue.push_back(times.queue_ms);
    direct.push_back(DirectPosts(target, round));
    std::printf("%-6d %14.1f %14.1f %14.1f\n", round + 1, outbox.back(), direct.back(),
                queue.back());
  }
  SetLogSink({});
  double a = Median(outbox), b = Median(direct);
  std::printf(
      "median: outbox empties %d sales in %.1f ms (%.2f ms a sale); "
      "%d direct POSTs take %.1f ms (%.2f ms each); ratio %.2f\n",
      kSales, a, a / kSales, kSales, b, b / kSales, a / b);
  std::printf("median: queueing one sale (one synced transaction) takes %.2f ms\n",
              Median(queue) / kSales);
  std::ifstream loadavg("/proc/loadavg");
  std::string load;
  std::getline(loadavg, load);
  std::printf("load average at the end: %s\n", load.c_str());
  return 0;
}

}  // namespace
}  // namespace dagamora

int main(int argc, char** argv) { return dagamora::Main(argc, argv); }
