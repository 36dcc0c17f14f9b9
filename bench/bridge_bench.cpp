// How fast the print bridge answers, measured from outside with wrk (Debian's
// package) over real loopback HTTP: /status from 127.0.0.1 and
// /print/receipt into the memory spooler, at 1 and 8 connections, beside
// nginx serving the same /status body when nginx is installed. Then the
// latency of reused keep-alive connections while 16 idle connections are
// open, for the bridge and for a cpp-httplib server left at the library's
// defaults (8 threads, no TCP_NODELAY).
//
// Run: build/bench/bridge_bench [seconds per wrk run, default 5]
// Log lines are discarded during the run, so the figures are the server's.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/common/log.h"
#include "backend/platform/spooler/memory_spooler.h"
#include "backend/repository/setting_repository.h"
#include "backend/services/bridge_service.h"
#include "backend/services/print_service.h"
#include "backend/services/setting_service.h"
#include "tests/support/first_start.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

constexpr const char* kStatusBody =
    "{\"message\":\"Dagamora Local Bridge is running\",\"status\":\"ok\"}\n";

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

// wrk prints latencies as "812.00us", "1.25ms" or "2.01s".
double Millis(const std::string& value) {
  double v = std::stod(value);
  if (value.ends_with("us")) return v / 1000;
  if (value.ends_with("ms")) return v;
  if (value.ends_with("s")) return v * 1000;
  return v;
}

struct WrkResult {
  double rps = 0, p50 = 0, p99 = 0;
  long errors = 0;
};

WrkResult Wrk(const std::string& url, int connections, int seconds, const std::string& script) {
  std::string command = "wrk --latency -t" + std::to_string(std::min(connections, 2)) + " -c" +
                        std::to_string(connections) + " -d" + std::to_string(seconds) + "s " +
                        (script.empty() ? "" : "-s " + script + " ") + url + " 2>&1";
  std::string out = Run(command);
  WrkResult r;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([\d.]+))"))) r.rps = std::stod(m[1]);
  if (std::regex_search(out, m, std::regex(R"(\n\s+50%\s+([\d.]+\w+))"))) r.p50 = Millis(m[1]);
  if (std::regex_search(out, m, std::regex(R"(\n\s+99%\s+([\d.]+\w+))"))) r.p99 = Millis(m[1]);
  if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
    r.errors = std::stol(m[1]);
  if (r.rps == 0) std::fprintf(stderr, "wrk gave no figures:\n%s\n", out.c_str());
  return r;
}

void PrintRow(const std::string& name, int connections, const WrkResult& r) {
  std::printf("%-34s %3d %10.0f %9.3f %9.3f %6ld\n", name.c_str(), connections, r.rps, r.p50, r.p99,
              r.errors);
}

// nginx answering /status with the bridge's body, as a reference; its pid,
// or -1 when nginx is not installed.
pid_t StartNginx(const testing::TempDir& dir, int port) {
  if (access("/usr/sbin/nginx", X_OK) != 0) return -1;
  std::ofstream(dir.File("nginx.conf"))
      << "daemon off; worker_processes 1; pid " << dir.File("nginx.pid") << ";\n"
      << "error_log " << dir.File("error.log") << ";\n"
      << "events { worker_connections 1024; }\n"
      << "http { access_log off;\n"
      << "  client_body_temp_path " << dir.path() << "; proxy_temp_path " << dir.path() << ";\n"
      << "  fastcgi_temp_path " << dir.path() << "; uwsgi_temp_path " << dir.path() << ";\n"
      << "  scgi_temp_path " << dir.path() << ";\n"
      << "  server { listen 127.0.0.1:" << port << "; location = /status {\n"
      << "    default_type application/json;\n"
      << "    return 200 '{\"message\":\"Dagamora Local Bridge is "
         "running\",\"status\":\"ok\"}\\n';\n"
      << "} } }\n";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/usr/sbin/nginx", "nginx", "-c", dir.File("nginx.conf").c_str(), "-p",
          dir.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100; ++i) {
    httplib::Client probe("127.0.0.1", port);
    if (auto res = probe.Get("/status"); res && res->status == 200) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

// With `idle` keep-alive connections open and silent: how long a new
// connection waits for its first answer, then the median and 99th percentile
// of `reused` sequential requests on that connection.
void KeepAliveLatency(const std::string& name, int port, int idle_count, int reused) {
  std::vector<std::unique_ptr<httplib::Client>> idle;
  for (int i = 0; i < idle_count; ++i) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->Get("/status");
    idle.push_back(std::move(client));
  }
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_read_timeout(30, 0);
  auto first_start = std::chrono::steady_clock::now();
  bool first_ok = static_cast<bool>(client.Get("/status"));
  double first =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first_start)
          .count();
  std::vector<double> ms;
  for (int i = 0; i < reused && first_ok; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!client.Get("/status")) break;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  for (auto& c : idle) c->stop();
  client.stop();
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s idle %2d: first answer %8.2f ms", name.c_str(), idle_count, first);
  if (!ms.empty()) {
    std::printf(", reused p50 %7.3f ms, p99 %7.3f ms (%zu requests)", ms[ms.size() / 2],
                ms[ms.size() * 99 / 100], ms.size());
  }
  std::printf("\n");
}

// A cpp-httplib server answering /status like the bridge, on its own thread.
class PlainServer {
 public:
  explicit PlainServer(bool tuned) {
    if (tuned) {  // the bridge's pool and keep-alive limits, but Nagle left on
      server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
      server_.set_keep_alive_max_count(1000);
    }
    server_.Get("/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kStatusBody, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PlainServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

int Main(int seconds) {
  SetLogSink([](const std::string&) {});
  testing::TempDir dir;
  std::shared_ptr<Database> db = *testing::FirstStart(dir.path());
  SettingRepository repository(db);
  SettingService settings(repository);
  MemorySpooler spooler;
  spooler.SetPrinters({"POS58 Thermal"});
  PrintService print(spooler);
  Setting s = *settings.GetSettings();
  s.bridge_port = FreePort();
  s.printer_name = "POS58 Thermal";
  settings.UpdateSettings(s);
  BridgeService bridge(print, settings, {});
  bridge.Start();
  if (!bridge.WaitUntilListening()) {
    std::fprintf(stderr, "the bridge did not start\n");
    return 1;
  }
  std::string base = "http://127.0.0.1:" + std::to_string(bridge.port());

  std::string script = dir.File("receipt.lua");
  std::ofstream(script)
      << "wrk.method = \"POST\"\n"
      << "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
      << "wrk.headers[\"X-Bridge-Token\"] = \"" << s.bridge_token << "\"\n"
      << "wrk.body = [[{\"user_id\":7,\"total_amount\":25000,\"tax_amount\":2500,\"discount\":0,"
         "\"final_amount\":27500,\"payment_method\":\"Cash\",\"amount_paid\":30000,"
         "\"change_amount\":2500,\"items\":[{\"product_name\":\"Kopi Susu Gula Aren\","
         "\"quantity\":2,\"price\":12500,\"total\":25000}]}]]\n";

  if (Run("command -v wrk").empty()) {
    std::fprintf(stderr, "wrk is not installed (apt-get install wrk)\n");
  } else {
    std::printf("%-34s %3s %10s %9s %9s %6s\n",
                ("wrk, " + std::to_string(seconds) + " s each").c_str(), "con", "req/s", "p50 ms",
                "p99 ms", "non2xx");
    for (int c : {1, 8}) PrintRow("bridge GET /status", c, Wrk(base + "/status", c, seconds, ""));
    for (int c : {1, 8}) {
      PrintRow("bridge POST /print/receipt (memory)", c,
               Wrk(base + "/print/receipt", c, seconds, script));
    }
    testing::TempDir nginx_dir;
    int nginx_port = FreePort();
    pid_t nginx = StartNginx(nginx_dir, nginx_port);
    if (nginx > 0) {
      std::string url = "http://127.0.0.1:" + std::to_string(nginx_port) + "/status";
      for (int c : {1, 8}) PrintRow("nginx GET /status (reference)", c, Wrk(url, c, seconds, ""));
      kill(nginx, SIGTERM);
      waitpid(nginx, nullptr, 0);
    } else {
      std::printf("nginx not installed: no reference row\n");
    }
  }

  std::printf("\nkeep-alive latency of GET /status\n");
  KeepAliveLatency("bridge", bridge.port(), 16, 400);
  bridge.Stop();
  {
    PlainServer before(/*tuned=*/true);
    KeepAliveLatency("cpp-httplib, 64 threads, no TCP_NODELAY", before.port(), 16, 100);
  }
  {
    PlainServer defaults(/*tuned=*/false);
    KeepAliveLatency("cpp-httplib defaults (8 threads)", defaults.port(), 8, 0);
  }
  SetLogSink({});
  return 0;
}

}  // namespace
}  // namespace dagamora

int main(int argc, char** argv) { return dagamora::Main(argc > 1 ? std::atoi(argv[1]) : 5); }
