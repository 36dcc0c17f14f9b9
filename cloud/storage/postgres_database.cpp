/*
 * Implements the PostgreSQL engine over libpq. It keeps a pool of up to kPoolSize connections,
 * each wrapped as a Connection that sends parameters and reads results as text. Acquire reuses an
 * idle healthy connection or opens a new one while the pool has room, and blocks otherwise.
 * Release puts the connection back on the idle list and wakes one waiter. Engine errors become
 * Status codes by SQLSTATE, so callers see conflicts and retryable clashes.
 */
#include "cloud/storage/postgres_database.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace dagamora::cloud {
namespace {

constexpr int kPoolSize = 8;
constexpr Oid kInt8Oid = 20;

Status PostgresError(PGconn* conn, const PGresult* result) {
  std::string text = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlstate = state ? state : "";
  // SQLSTATE 23505 is a unique violation and maps to kConflict. 40001 and 40P01 are serialisation
  // failure and deadlock; they map to kAborted, which IsRetryable accepts. Without a result (a
  // connection error) there is no state, and the error stays generic.
  if (sqlstate == "23505") return Status::Error(StatusCode::kConflict, text);
  if (sqlstate == "40001" || sqlstate == "40P01") {
    return Status::Error(StatusCode::kAborted, text);
  }
  return Status::Error(text);
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
  ~PostgresConnection() override { PQfinish(conn_); }

  Status Exec(std::string_view sql, const Params& params, int64_t* changed) override {
    return Run(sql, params, nullptr, changed);
  }

  Result<Rows> Query(std::string_view sql, const Params& params) override {
    Rows rows;
    RETURN_IF_ERROR(Run(sql, params, &rows, nullptr));
    return rows;
  }

  Status ExecScript(std::string_view sql) override {
    // PQexec, unlike PQexecParams, accepts several semicolon-separated statements, which migration
    // scripts need.
    PGresult* result = PQexec(conn_, std::string(sql).c_str());
    Status status =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK
            ? Status::Ok()
            : PostgresError(conn_, result);
    PQclear(result);
    return status;
  }

  bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  Status Run(std::string_view sql, const Params& params, Rows* rows, int64_t* changed) {
    // texts owns the decimal strings of integer parameters, so the pointers in values stay valid
    // until PQexecParams returns. A null parameter keeps a null pointer and type 0, and so does a
    // string, leaving the server to infer its type.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<Oid> types(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
      const auto& value = params[i].value();
      if (const auto* n = std::get_if<int64_t>(&value)) {
        texts[i] = std::to_string(*n);
        types[i] = kInt8Oid;
        values[i] = texts[i].c_str();
      } else if (const auto* s = std::get_if<std::string>(&value)) {
        values[i] = s->c_str();
      }
    }
    PGresult* result =
        PQexecParams(conn_, std::string(sql).c_str(), static_cast<int>(params.size()), types.data(),
                     values.data(), nullptr, nullptr, 0);
    ExecStatusType state = PQresultStatus(result);
    if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) {
      Status status = PostgresError(conn_, result);
      PQclear(result);
      return status;
    }
    if (rows) {
      int columns = PQnfields(result);
      for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<Rows::Cell> cells(columns);
        for (int c = 0; c < columns; ++c) {
          if (!PQgetisnull(result, r, c)) {
            cells[c] = std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c));
          }
        }
        rows->AddRow(std::move(cells));
      }
    }
    if (changed) {
      const char* count = PQcmdTuples(result);
      *changed = count && *count ? std::stoll(count) : 0;
    }
    PQclear(result);
    return Status::Ok();
  }

  PGconn* conn_;
};

void IgnoreNotice(void*, const char*) {}

class PostgresDatabase : public Database {
 public:
  explicit PostgresDatabase(std::string url) : url_(std::move(url)) {}

  Engine engine() const override { return Engine::kPostgres; }

  Result<std::unique_ptr<PostgresConnection>> Connect() {
    PGconn* conn = PQconnectdb(url_.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
      Status status = PostgresError(conn, nullptr).Wrap("cannot connect to PostgreSQL: ");
      PQfinish(conn);
      return status;
    }
    PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
    return std::make_unique<PostgresConnection>(conn);
  }

 protected:
  Result<Connection*> Acquire(TxMode) override {
    std::unique_lock lock(mutex_);
    pool_ready_.wait(lock, [&] { return !idle_.empty() || opened_ < kPoolSize; });
    while (!idle_.empty()) {
      PostgresConnection* connection = idle_.back();
      idle_.pop_back();
      if (connection->healthy()) return connection;
      Forget(connection);  // the server went away; open a fresh one below
    }
    // The slot is reserved before unlocking, so other threads cannot open connections past
    // kPoolSize while this one connects. Connecting outside the lock keeps Release and other
    // Acquires from waiting on the network.
    ++opened_;
    lock.unlock();
    Result<std::unique_ptr<PostgresConnection>> connection = Connect();
    lock.lock();
    if (!connection.ok()) {
      // Gives the reserved slot back and wakes one waiter, which may then try to connect itself.
      --opened_;
      pool_ready_.notify_one();
      return connection.status();
    }
    owned_.push_back(std::move(*connection));
    return owned_.back().get();
  }

  void Release(Connection* connection, TxMode) override {
    std::lock_guard lock(mutex_);
    idle_.push_back(static_cast<PostgresConnection*>(connection));
    pool_ready_.notify_one();
  }

  const char* BeginSql(TxMode mode) const override {
    return mode == TxMode::kWrite ? "BEGIN" : "BEGIN READ ONLY";
  }

 private:
  void Forget(PostgresConnection* connection) {
    // Destroying the owned entry finishes the broken connection and frees its slot for a fresh
    // one.
    std::erase_if(owned_, [&](const auto& owned) { return owned.get() == connection; });
    --opened_;
  }

  std::string url_;
  std::mutex mutex_;
  std::condition_variable pool_ready_;
  std::vector<std::unique_ptr<PostgresConnection>> owned_;
  std::vector<PostgresConnection*> idle_;
  int opened_ = 0;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenPostgres(const std::string& url) {
  auto db = std::make_unique<PostgresDatabase>(url);
  // Connect once now so that a wrong URL fails at start, not later.
  Result<std::unique_ptr<PostgresConnection>> probe = db->Connect();
  // The probe is closed on return and never joins the pool; transactions open their own
  // connections.
  if (!probe.ok()) return probe.status();
  return std::unique_ptr<Database>(std::move(db));
}

}  // namespace dagamora::cloud
