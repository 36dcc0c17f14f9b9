#include "cloud/tests/support/test_database.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace dagamora::cloud::testing {
namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin/";

Result<std::string> MakeTempFolder(const char* prefix) {
  std::string pattern = std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX");
  if (!mkdtemp(pattern.data())) return Status::Error("mkdtemp failed");
  return pattern;
}

Status Run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  if (rc != 0) return Status::Error("command failed (" + std::to_string(rc) + "): " + command);
  return Status::Ok();
}

std::string AsPostgres(const std::string& tool) {
  return "runuser -u postgres -- " + std::string(kPgBin) + tool;
}

// The private server of this test binary.
class PostgresServer {
 public:
  static PostgresServer& Get() {
    static PostgresServer server;
    return server;
  }

  const Status& status() const { return status_; }

  Result<std::string> CreateDatabase() {
    RETURN_IF_ERROR(status_);
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++count_);
    RETURN_IF_ERROR(Run(AsPostgres("createdb") + " -h " + folder_ + " " + name));
    return "postgresql:///" + name + "?host=" + folder_ + "&user=postgres";
  }

  ~PostgresServer() {
    if (!folder_.empty()) {
      Run(AsPostgres("pg_ctl") + " -D " + folder_ + "/data -m immediate stop");
      std::filesystem::remove_all(folder_);
    }
  }

 private:
  PostgresServer() { status_ = Start(); }

  Status Start() {
    Result<std::string> folder = MakeTempFolder("cloud-pg-");
    if (!folder.ok()) return folder.status();
    folder_ = *folder;
    chmod(folder_.c_str(), 0755);
    RETURN_IF_ERROR(Run("chown postgres " + folder_));
    Result<std::string> cluster = TemplateCluster();
    if (!cluster.ok()) return cluster.status();
    RETURN_IF_ERROR(Run("runuser -u postgres -- cp -a " + *cluster + " " + folder_ + "/data"));
    // Durability is not under test: skip the syncs.
    return Run(AsPostgres("pg_ctl") + " -D " + folder_ + "/data -l " + folder_ +
               "/pg.log -w -o \"-k " + folder_ +
               " -c listen_addresses='' -c fsync=off -c synchronous_commit=off"
               " -c full_page_writes=off -c max_connections=200\" start");
  }

  // initdb takes seconds; every test binary copies one cluster made once
  // per machine instead. It is made aside and renamed into place, so binaries
  // started together never see half of it.
  static Result<std::string> TemplateCluster() {
    std::string path = std::filesystem::temp_directory_path() / "dagamora-cloud-pg15-template";
    if (std::filesystem::exists(path + "/PG_VERSION")) return path;
    std::string aside = path + "." + std::to_string(getpid());
    RETURN_IF_ERROR(Run("mkdir -p " + aside + " && chown postgres " + aside));
    RETURN_IF_ERROR(Run(AsPostgres("initdb") + " -D " + aside + " -A trust -U postgres --no-sync"));
    std::error_code error;
    std::filesystem::rename(aside, path, error);
    if (error) std::filesystem::remove_all(aside);  // another binary was first
    if (!std::filesystem::exists(path + "/PG_VERSION")) {
      return Status::Error("no PostgreSQL template cluster at " + path);
    }
    return path;
  }

  Status status_;
  std::string folder_;
  std::atomic<int> count_{0};
};

}  // namespace

Result<std::unique_ptr<TestDatabase>> TestDatabase::Create(Engine engine) {
  std::unique_ptr<TestDatabase> test_db(new TestDatabase());
  if (engine == Engine::kSqlite) {
    Result<std::string> folder = MakeTempFolder("cloud-sqlite-");
    if (!folder.ok()) return folder.status();
    test_db->folder_ = *folder;
    test_db->url_ = "sqlite:" + *folder + "/cloud.db";
  } else {
    static std::mutex start;
    std::lock_guard lock(start);
    Result<std::string> url = PostgresServer::Get().CreateDatabase();
    if (!url.ok()) return url.status().Wrap("private PostgreSQL unavailable: ");
    test_db->url_ = *url;
  }
  Result<std::unique_ptr<Database>> db = Database::Open(test_db->url_);
  if (!db.ok()) return db.status();
  test_db->db_ = std::move(*db);
  return test_db;
}

TestDatabase::~TestDatabase() {
  db_.reset();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

void EngineTest::SetUp() {
  Result<std::unique_ptr<TestDatabase>> test_db = TestDatabase::Create(GetParam());
  ASSERT_TRUE(test_db.ok()) << test_db.status().message();
  test_db_ = std::move(*test_db);
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::kSqlite ? "Sqlite" : "Postgres";
}

}  // namespace dagamora::cloud::testing
