// dagamora-cloud: the multi-tenant REST service over SQLite or PostgreSQL,
// serving the web interface from the same origin.
//
//   dagamora-cloud [--listen HOST:PORT] [--database URL] [--data-dir DIR]
//                  [--web-dir DIR] [--trusted-origin ORIGIN]... [--demo]
//
// Each option may also come from the environment (DAGAMORA_CLOUD_LISTEN,
// _DATABASE, _DATA_DIR, _WEB_DIR, _TRUSTED_ORIGINS comma-separated, _DEMO=1);
// the command line wins. Stops cleanly on SIGINT or SIGTERM.
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/common/log.h"
#include "backend/platform/http/server.h"
#include "cloud/demo/demo_store.h"
#include "cloud/http/routes.h"
#include "cloud/http/static_files.h"
#include "cloud/services/services.h"
#include "cloud/storage/database.h"

namespace {

using namespace dagamora;
using namespace dagamora::cloud;

struct Config {
  std::string listen = "127.0.0.1:8000";
  std::string database;  // default: sqlite:<data_dir>/cloud.db
  std::string data_dir = "./cloud-data";
  std::string web_dir = "./frontend/dist";
  std::vector<std::string> trusted_origins;
  bool demo = false;
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void SplitInto(const std::string& text, std::vector<std::string>* out) {
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, ',');) {
    if (!part.empty()) out->push_back(part);
  }
}

bool ParseArgs(int argc, char** argv, Config* config) {
  if (auto v = Env("DAGAMORA_CLOUD_LISTEN"); !v.empty()) config->listen = v;
  if (auto v = Env("DAGAMORA_CLOUD_DATABASE"); !v.empty()) config->database = v;
  if (auto v = Env("DAGAMORA_CLOUD_DATA_DIR"); !v.empty()) config->data_dir = v;
  if (auto v = Env("DAGAMORA_CLOUD_WEB_DIR"); !v.empty()) config->web_dir = v;
  SplitInto(Env("DAGAMORA_CLOUD_TRUSTED_ORIGINS"), &config->trusted_origins);
  config->demo = Env("DAGAMORA_CLOUD_DEMO") == "1";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string origin;
    bool ok = true;
    if (arg == "--listen")
      ok = value(&config->listen);
    else if (arg == "--database")
      ok = value(&config->database);
    else if (arg == "--data-dir")
      ok = value(&config->data_dir);
    else if (arg == "--web-dir")
      ok = value(&config->web_dir);
    else if (arg == "--trusted-origin")
      ok = value(&origin), config->trusted_origins.push_back(origin);
    else if (arg == "--demo")
      config->demo = true;
    else
      ok = false;
    if (!ok) {
      std::cerr << "usage: dagamora-cloud [--listen HOST:PORT] [--database URL] [--data-dir DIR]"
                   " [--web-dir DIR] [--trusted-origin ORIGIN]... [--demo]\n";
      return false;
    }
  }
  if (config->database.empty()) config->database = "sqlite:" + config->data_dir + "/cloud.db";
  return true;
}

// "host:port", "[v6]:port".
bool SplitListen(const std::string& listen, std::string* host, int* port) {
  size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return false;
  *host = listen.substr(0, colon);
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
    *host = host->substr(1, host->size() - 2);
  char* end = nullptr;
  long value = std::strtol(listen.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || value < 0 || value > 65535 || host->empty()) return false;
  *port = static_cast<int>(value);
  return true;
}

// Creates `dir` (and its parents) private to this account when missing.
bool MakePrivateDir(const std::string& dir) {
  std::string partial;
  std::stringstream parts(dir);
  if (!dir.empty() && dir.front() == '/') partial = "/";
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    partial += part + "/";
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  if (!ParseArgs(argc, argv, &config)) return 2;
  // Workers build and free answers of a megabyte and more (a catalogue of
  // thousands of products). By default glibc gives a thread's free memory
  // back after each one and maps such blocks afresh, so every request
  // page-faults it all in again; keep up to 64 MB per arena instead.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  std::string host;
  int port = 0;
  if (!SplitListen(config.listen, &host, &port)) {
    std::cerr << "dagamora-cloud: --listen wants HOST:PORT, not \"" << config.listen << "\"\n";
    return 2;
  }
  if (!MakePrivateDir(config.data_dir)) {
    std::cerr << "dagamora-cloud: cannot create data folder " << config.data_dir << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  ::mkdir((config.data_dir + "/storage").c_str(), 0700);
  // Uploads arrive here before the service copies them into storage/.
  ::mkdir((config.data_dir + "/incoming").c_str(), 0700);

  auto db = Database::Open(config.database);
  if (!db.ok()) {
    std::cerr << "dagamora-cloud: database: " << db.status().message() << "\n";
    return 1;
  }
  Services services(**db);
  if (Status status = services.accounts.EnsurePlatformAccount(config.data_dir); !status.ok()) {
    std::cerr << "dagamora-cloud: platform account: " << status.message() << "\n";
    return 1;
  }
  if (config.demo) {
    if (Status status = EnsureDemoStore(services, config.data_dir); !status.ok()) {
      std::cerr << "dagamora-cloud: demo store: " << status.message() << "\n";
      return 1;
    }
  }

  // Blocked before any thread starts, so every thread inherits the mask and
  // sigwait below is the only taker.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  cloud::http::ApiOptions api;
  api.trusted_origins = cloud::http::DefaultTrustedOrigins();
  std::string own_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  api.trusted_origins.push_back("http://" + own_host + ":" + std::to_string(port));
  api.trusted_origins.push_back("http://localhost:" + std::to_string(port));
  for (const std::string& origin : config.trusted_origins) api.trusted_origins.push_back(origin);
  api.storage_dir = config.data_dir + "/storage";
  cloud::http::StaticFolder web{config.web_dir, "", /*history_fallback=*/true};
  api.fallback = [web, storage = api.storage_dir](const dagamora::http::Request& request) {
    if (request.path == "/storage" || request.path.starts_with("/storage/")) {
      return cloud::http::ServeStorage(storage, request);
    }
    return cloud::http::ServeStatic(web, request);
  };

  dagamora::http::Options options;
  options.worker_threads = 8;
  options.max_body_bytes = 12 * 1024 * 1024;  // the import's spreadsheets
  options.error_answer = cloud::http::ServerRefusal;
  options.body_to_file = cloud::http::StreamedBodies(config.data_dir + "/incoming");
  dagamora::http::Server server(options, cloud::http::MakeApiHandler(services, std::move(api)));
  if (Status status = server.Listen(host, port); !status.ok()) {
    std::cerr << "dagamora-cloud: cannot listen on " << config.listen << ": " << status.message()
              << "\n";
    return 1;
  }
  server.Start();
  LogLine("dagamora-cloud listening on " + own_host + ":" + std::to_string(server.port()) +
          " (database " + ((*db)->engine() == Engine::kSqlite ? "SQLite" : "PostgreSQL") + ")");
  int signal_number = 0;
  sigwait(&signals, &signal_number);
  LogLine("dagamora-cloud stopping");
  server.Stop();
  return 0;
}
