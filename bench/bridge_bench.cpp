// How fast the print bridge answers, measured from outside with wrk (Debian's
// package) over real loopback HTTP: /status from 127.0.0.1 and
// /print/receipt into the memory spooler, at 1 and 8 connections, beside
// nginx serving the same /status body when nginx is installed. Then the
// latency of reused keep-alive connections while 16 idle connections are
// open, and the latency of /status for a fresh client on this PC while 250
// slow connections (a header byte every 2 s) are held from 127.0.0.2, and
// from 25 addresses at once.
//
// Run: build/bench/bridge_bench [seconds per wrk run, default 5]
// Log lines are discarded during the run, so the figures are the server's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "tests/support/raw_http.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

constexpr const char* kStatusBody =
    "{\"message\":\"Dagamora Local Bridge is running\",\"status\":\"ok\"}\n";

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
    if (testing::Get(port, "/status").status == 200) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

double Percentile(std::vector<double> ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * p))];
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

const std::string kKeepAliveStatus = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// With `idle_count` keep-alive connections open and silent: how long a new
// connection waits for its first answer, then the median and 99th percentile
// of `reused` sequential requests on that connection.
void KeepAliveLatency(const std::string& name, int port, int idle_count, int reused) {
  std::vector<int> idle;
  for (int i = 0; i < idle_count; ++i) {
    int fd = testing::ConnectFrom("127.0.0.1", "127.0.0.1", port);
    testing::SendAll(fd, kKeepAliveStatus);
    testing::ReadReply(fd);
    idle.push_back(fd);
  }
  int fd = testing::ConnectFrom("127.0.0.1", "127.0.0.1", port, 30000);
  auto first_start = std::chrono::steady_clock::now();
  testing::SendAll(fd, kKeepAliveStatus);
  bool first_ok = testing::ReadReply(fd).status == 200;
  double first = MillisSince(first_start);
  std::vector<double> ms;
  for (int i = 0; i < reused && first_ok; ++i) {
    auto start = std::chrono::steady_clock::now();
    testing::SendAll(fd, kKeepAliveStatus);
    if (testing::ReadReply(fd).status != 200) break;
    ms.push_back(MillisSince(start));
  }
  for (int c : idle) close(c);
  close(fd);
  std::printf("%-40s idle %2d: first answer %8.2f ms", name.c_str(), idle_count, first);
  if (!ms.empty()) {
    std::printf(", reused p50 %7.3f ms, p99 %7.3f ms (%zu requests)", Percentile(ms, 0.5),
                Percentile(ms, 0.99), ms.size());
  }
  std::printf("\n");
}

// Holds `count` slow connections from `sources` (taken in turn), each sending
// one header byte every 2 s and reconnecting when the server closes it, while
// a fresh client from 127.0.0.1 asks for /status every 20 ms for `seconds`.
void SlowCrowdLatency(const std::string& name, int port, const std::vector<std::string>& sources,
                      int count, int seconds) {
  std::atomic<bool> done{false};
  std::atomic<long> reconnects{0};
  std::thread crowd([&] {
    std::vector<int> fds(static_cast<size_t>(count), -1);
    const std::string head = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    while (!done) {
      for (size_t i = 0; i < fds.size() && !done; ++i) {
        if (fds[i] >= 0 && send(fds[i], "a", 1, MSG_NOSIGNAL) == 1) continue;
        if (fds[i] >= 0) {
          close(fds[i]);
          ++reconnects;
        }
        fds[i] = testing::ConnectFrom(sources[i % sources.size()], "127.0.0.1", port, 100);
        if (fds[i] >= 0) testing::SendAll(fds[i], head);
      }
      for (int i = 0; i < 200 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int fd : fds)
      if (fd >= 0) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> ms;
  int failed = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    auto start = std::chrono::steady_clock::now();
    if (testing::Get(port, "/status").status == 200) {
      ms.push_back(MillisSince(start));
    } else {
      ++failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done = true;
  crowd.join();
  std::printf(
      "%-40s %zu probes: p50 %7.3f ms, p99 %7.3f ms, max %7.3f ms, failed %d, slow "
      "connections closed by the server %ld\n",
      name.c_str(), ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0),
      failed, reconnects.load());
}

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
  s.bridge_port = testing::FreeLoopbackPort();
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
    int nginx_port = testing::FreeLoopbackPort();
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

  std::printf("\nGET /status from 127.0.0.1 on fresh connections while slow clients are held\n");
  SlowCrowdLatency("250 slow from 127.0.0.2", bridge.port(), {"127.0.0.2"}, 250, 15);
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("127.0.1." + std::to_string(i + 1));
  SlowCrowdLatency("250 slow from 25 addresses", bridge.port(), many, 250, 15);
  bridge.Stop();
  SetLogSink({});
  return 0;
}

}  // namespace
}  // namespace dagamora

int main(int argc, char** argv) { return dagamora::Main(argc > 1 ? std::atoi(argv[1]) : 5); }
