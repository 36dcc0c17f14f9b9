// The sales outbox: queueing on a real database file, and delivery by the
// background thread to a scripted service on loopback over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/api/api.h"
#include "backend/database/schema.h"
#include "backend/platform/http/client.h"
#include "backend/repository/outbox_repository.h"
#include "backend/services/outbox_delivery.h"
#include "backend/services/outbox_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/page_call.h"
#include "tests/support/scripted_cloud.h"
#include "tests/support/store_fixture.h"

namespace dagamora {
namespace {

using std::chrono::milliseconds;
using testing::CloudReply;
using testing::CloudRequest;
using testing::ScriptedCloud;
using testing::TempDir;

// Waits for `done` for up to ten seconds; true when it came.
bool WaitFor(const std::function<bool()>& done) {
  // Polls every 2 ms against the steady clock, so changes to the wall clock can neither shorten
  // nor lengthen the ten seconds.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// Defaults to user 7 and 12500. The amount goes into the body, which is where the status later
// reports final_amount from.
OutboxEntry Sale(const std::string& key, int64_t user = 7, double amount = 12500) {
  OutboxEntry e;
  e.idempotency_key = key;
  e.user_id = user;
  e.user_name = "kasir" + std::to_string(user);
  e.sold_at = "2026-12-15T10:00:00.123Z";
  e.body = Json{{"sold_at", e.sold_at}, {"final_amount", amount}, {"payment_method", "Cash"}};
  return e;
}

// The host's side over one database file: the outbox service and its
// delivery thread, as the program wires them.
struct Host {
  // The result of Database::Open is dereferenced directly, so the file must open. The default
  // back-off of 5 ms lets retries happen quickly in tests.
  explicit Host(
      const std::string& db_path, milliseconds deadline = milliseconds(2000),
      OutboxDelivery::Backoff backoff = [](int) { return milliseconds(5); })
      : db(*Database::Open(db_path)),
        client(http::ClientOptions{deadline, "", 1 << 20}),
        delivery(service, client, std::move(backoff)) {}

  // Members are initialized in declaration order: repository gets the opened db, and delivery is
  // built after the service and client it refers to. Destruction runs in reverse, so delivery goes
  // first while those still exist.
  std::shared_ptr<Database> db;
  OutboxRepository repository{db};
  OutboxService service{repository};
  http::BeastClient client;
  OutboxDelivery delivery;

  // On error this records a failure and returns an empty status, so a polling WaitFor keeps
  // waiting instead of reading an error result.
  OutboxStatus Status() {
    Result<OutboxStatus> status = service.GetStatus();
    EXPECT_TRUE(status.ok()) << status.status().message();
    return status.ok() ? *status : OutboxStatus{};
  }
  // Keys come out in the order the service lists entries, which the ordering tests compare
  // directly.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const OutboxItem& item : Status().entries) keys.push_back(item.idempotency_key);
    return keys;
  }
};

class OutboxTest : public ::testing::Test {
 protected:
  // Every host in a test opens the same path_, so a second StartHost sees whatever the first one
  // wrote.
  std::unique_ptr<Host> StartHost(
      milliseconds deadline = milliseconds(2000),
      OutboxDelivery::Backoff backoff = [](int) { return milliseconds(5); }) {
    auto host = std::make_unique<Host>(path_, deadline, std::move(backoff));
    return host;
  }

  TempDir dir_;
  // dir_ is initialized before seeded_ and path_. FreshDatabase prepares the file under dir_ that
  // path_ names, and seeded_ holds it open for the whole test.
  std::shared_ptr<Database> seeded_ = testing::FreshDatabase(dir_);
  std::string path_ = dir_.path() + "/database/pos.db";
};

TEST_F(OutboxTest, DeliveryOutcomes) {
  // A back-off of an hour means no second attempt happens during the test, so each row sees
  // exactly one request.
  constexpr milliseconds kLongWait{3'600'000};  // a back-off the test never sees end
  struct Case {
    const char* name;
    CloudReply reply;
    bool removed;
    const char* state;
    int64_t attempts;
    std::string error;  // a prefix of last_error
    bool session_kept;
  };
  // In these rows, 2xx removes the sale. 5xx, 408, 429, a hang and a closed connection leave it
  // pending with one attempt. 401 leaves it pending and untried and drops the owner's session.
  // Other 4xx replies mark it refused. last_error takes a non-empty JSON "message"; otherwise it
  // is "HTTP <code>", as the 429 row with only an "error" field shows.
  const Case cases[] = {
      {"201 created", CloudReply::Answer(201, R"({"id":5})"), true, "", 0, "", true},
      {"200 replay", CloudReply::Answer(200, R"({"id":5})"), true, "", 0, "", true},
      {"500", CloudReply::Answer(500, "oops"), false, "pending", 1, "HTTP 500", true},
      {"503 with message", CloudReply::Answer(503, R"({"message":"sedang perawatan"})"), false,
       "pending", 1, "sedang perawatan", true},
      {"408", CloudReply::Answer(408, ""), false, "pending", 1, "HTTP 408", true},
      {"429", CloudReply::Answer(429, R"({"error":"slow down"})"), false, "pending", 1, "HTTP 429",
       true},
      {"401", CloudReply::Answer(401, R"({"message":"token kedaluwarsa"})"), false, "pending", 0,
       "token kedaluwarsa", false},
      {"422 with message", CloudReply::Answer(422, R"({"message":"sold_at terlalu lama"})"), false,
       "refused", 1, "sold_at terlalu lama", true},
      {"400 without JSON", CloudReply::Answer(400, "Bad Request"), false, "refused", 1, "HTTP 400",
       true},
      {"404 empty message", CloudReply::Answer(404, R"({"message":""})"), false, "refused", 1,
       "HTTP 404", true},
      {"hangs past the deadline", CloudReply::Hang(), false, "pending", 1,
       "server cloud tidak menjawab dalam 300 milidetik", true},
      {"closes the connection", CloudReply::Close(), false, "pending", 1,
       "server cloud menutup sambungan tanpa jawaban", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets its own directory, database and cloud, so entries and request counts never
    // carry over.
    TempDir dir;
    testing::FreshDatabase(dir);
    ScriptedCloud cloud;
    cloud.SetScript([&](const CloudRequest&) { return row.reply; });
    // The 300 ms deadline is the figure the hang row's expected message quotes.
    Host host(dir.path() + "/database/pos.db", milliseconds(300), [&](int) { return kLongWait; });
    ASSERT_TRUE(host.service.SetCloudSession(cloud.BaseUrl(), "tok-7", 7).ok());
    ASSERT_TRUE(host.service.Queue(Sale("k1")).ok());
    host.delivery.Start();

    // The entry exists from the start, so rows that keep it wait until last_error is filled, which
    // marks the one attempt as finished.
    ASSERT_TRUE(WaitFor([&] {
      OutboxStatus s = host.Status();
      if (row.removed) return s.entries.empty();
      return s.entries.size() == 1 && s.entries[0].last_error != "";
    })) << row.name;
    host.delivery.Stop();
    EXPECT_EQ(cloud.RequestCount(), 1u);
    // Only the 401 row is expected to lose user 7's in-memory session.
    EXPECT_EQ(host.service.CloudSessions().count(7), row.session_kept ? 1u : 0u);
    if (row.removed) continue;
    OutboxItem item = host.Status().entries[0];
    EXPECT_EQ(item.state, row.state);
    EXPECT_EQ(item.attempts, row.attempts);
    // Only a prefix is compared, so text after the expected message does not fail the row.
    EXPECT_EQ(item.last_error.substr(0, row.error.size()), row.error) << item.last_error;
  }
}

TEST_F(OutboxTest, NothingListeningIsANetworkErrorThatBacksOff) {
  int port;
  {
    // The cloud is destroyed at the end of this scope, leaving its port with nothing listening,
    // which is what the expected "Connection refused" depends on.
    ScriptedCloud closed;
    port = closed.port();
  }
  std::vector<int> waits;
  std::mutex mu;
  // The back-off records the failure count it is given and asks for an hour.
  auto host = StartHost(milliseconds(2000), [&](int failures) {
    std::lock_guard<std::mutex> lock(mu);
    waits.push_back(failures);
    return milliseconds(3'600'000);
  });
  ASSERT_TRUE(host->service.Queue(Sale("k1")).ok());
  ASSERT_TRUE(
      host->service.SetCloudSession("http://127.0.0.1:" + std::to_string(port) + "/api", "t", 7)
          .ok());
  host->delivery.Start();
  // The sale was queued before Start, so entries[0] exists while this polls.
  ASSERT_TRUE(WaitFor([&] { return host->Status().entries[0].attempts == 1; }));
  EXPECT_EQ(host->Status().entries[0].last_error,
            "server cloud tidak dapat dihubungi: Connection refused");
  // A new sign-in ends the wait at once.
  ScriptedCloud cloud;
  // Only the new session can prompt the next attempt here, since the back-off asked for an hour;
  // waits staying {1} shows no second back-off was taken.
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t2", 7).ok());
  ASSERT_TRUE(WaitFor([&] { return host->Status().entries.empty(); }));
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(waits, std::vector<int>{1});
}

TEST(OutboxBackoffTest, DoublesFromOneSecondUpToAMinute) {
  // 1000 · 2^(n−1) ms: n = 6 gives 32000, while n = 7 would give 64000 and is capped at 60000, as
  // is everything after it.
  const std::pair<int, int64_t> cases[] = {{1, 1000},  {2, 2000},  {3, 4000},   {6, 32000},
                                           {7, 60000}, {8, 60000}, {100, 60000}};
  for (auto [failures, ms] : cases) {
    EXPECT_EQ(OutboxDelivery::DefaultBackoff(failures).count(), ms) << failures;
  }
}

TEST_F(OutboxTest, TransientFailuresAreRetriedUntilTaken) {
  ScriptedCloud cloud;
  std::atomic<int> seen{0};
  // The replies are 503, a closed connection, 429, and then 201 for every later request.
  cloud.SetScript([&](const CloudRequest&) {
    int n = ++seen;
    if (n == 1) return CloudReply::Answer(503);
    if (n == 2) return CloudReply::Close();
    if (n == 3) return CloudReply::Answer(429);
    return CloudReply::Answer(201);
  });
  std::vector<int> waits;
  std::mutex mu;
  auto host = StartHost(milliseconds(2000), [&](int failures) {
    std::lock_guard<std::mutex> lock(mu);
    waits.push_back(failures);
    return milliseconds(1);
  });
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t", 7).ok());
  host->delivery.Start();
  // Queued after Start, so the running thread must notice new entries by itself.
  ASSERT_TRUE(host->service.Queue(Sale("k1")).ok());
  ASSERT_TRUE(WaitFor([&] { return host->Status().entries.empty(); }));
  EXPECT_EQ(cloud.RequestCount(), 4u);
  // Each retry reuses the same Idempotency-Key, so the service can treat the four requests as one
  // sale.
  for (const CloudRequest& r : cloud.Requests()) EXPECT_EQ(r.Header("Idempotency-Key"), "k1");
  std::lock_guard<std::mutex> lock(mu);
  // The back-off gets the running failure count, 1, 2 and 3, and is not called after the success.
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 3}));
}

TEST_F(OutboxTest, SendsTheStoredBytesWithItsKeyAndTheUsersToken) {
  ScriptedCloud cloud;
  auto host = StartHost();
  OutboxEntry text_body = Sale("k-text");
  // A body handed over as text goes out byte for byte, spacing and all.
  const std::string exact = "{ \"z\":1,\"a\" : \"\xC3\xA9\\u00e9\", \"final_amount\":1500.50 }";
  text_body.body = exact;
  ASSERT_TRUE(host->service.Queue(text_body).ok());
  OutboxEntry object_body = Sale("k-object", 8);
  object_body.body = Json::parse(R"({"z":1,"a":[1,2.5],"final_amount":1500.5,"note":"é"})");
  ASSERT_TRUE(host->service.Queue(object_body).ok());
  // The trailing slash here still gives the target /api/orders below, so joining the path does not
  // double the slash.
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl() + "/", "tok-seven", 7).ok());
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "tok-eight", 8).ok());
  host->delivery.Start();
  ASSERT_TRUE(WaitFor([&] { return host->Status().entries.empty(); }));

  std::vector<CloudRequest> sent = cloud.Requests();
  // The text body goes first and the object second, following queue order.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/api/orders");
  EXPECT_EQ(sent[0].body, exact);
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok-seven");
  EXPECT_EQ(sent[0].Header("Idempotency-Key"), "k-text");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  // The Host header carries the port as well as the address.
  EXPECT_EQ(sent[0].Header("Host"), "127.0.0.1:" + std::to_string(cloud.port()));
  // An object keeps the key order it arrived in.
  EXPECT_EQ(sent[1].body, R"({"z":1,"a":[1,2.5],"final_amount":1500.5,"note":"é"})");
  EXPECT_EQ(sent[1].Header("Authorization"), "Bearer tok-eight");
  EXPECT_EQ(sent[1].Header("Idempotency-Key"), "k-object");
}

TEST_F(OutboxTest, OldestFirstAndOnlyWithTheOwnersSession) {
  ScriptedCloud cloud;
  auto host = StartHost();
  // The owners interleave in queue order: users 1 and 2 have sessions below, and user 3 does not.
  for (auto [key, user] : std::vector<std::pair<std::string, int64_t>>{
           {"a1", 1}, {"b1", 2}, {"a2", 1}, {"c1", 3}, {"b2", 2}, {"a3", 1}}) {
    ASSERT_TRUE(host->service.Queue(Sale(key, user)).ok());
  }
  // Sessions of users 1 and 2 are there before the thread starts: the
  // backlog goes strictly in queue order across both.
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t1", 1).ok());
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t2", 2).ok());
  host->delivery.Start();
  // Only c1, owned by user 3 who has no session, is left behind.
  ASSERT_TRUE(WaitFor([&] { return host->Keys() == std::vector<std::string>{"c1"}; }));
  std::vector<std::string> order;
  for (const CloudRequest& r : cloud.Requests()) {
    order.push_back(r.Header("Idempotency-Key") + "/" + r.Header("Authorization"));
  }
  // Strict queue order across both users, each request carrying its owner's token.
  EXPECT_EQ(order, (std::vector<std::string>{"a1/Bearer t1", "b1/Bearer t2", "a2/Bearer t1",
                                             "b2/Bearer t2", "a3/Bearer t1"}));
  // User 3 has no session: the sale waits, untried.
  EXPECT_EQ(host->Status().entries[0].attempts, 0);
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t3", 3).ok());
  ASSERT_TRUE(WaitFor([&] { return host->Keys().empty(); }));
  // With user 3 signed in, c1 finally goes out with t3.
  EXPECT_EQ(cloud.Requests().back().Header("Authorization"), "Bearer t3");
}

TEST_F(OutboxTest, ASignedOutUsersSalesWaitWhileAnothersGo) {
  ScriptedCloud cloud;
  auto host = StartHost();
  host->delivery.Start();
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t1", 1).ok());
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t2", 2).ok());
  // An empty address and token forget user 1's session.
  ASSERT_TRUE(host->service.SetCloudSession("", "", 1).ok());  // user 1 signs out
  ASSERT_TRUE(host->service.Queue(Sale("one", 1)).ok());
  ASSERT_TRUE(host->service.Queue(Sale("two", 2)).ok());
  // "two" is delivered while "one" stays queued.
  ASSERT_TRUE(WaitFor([&] { return host->Keys() == std::vector<std::string>{"one"}; }));
  // The signed-out user's sale was never attempted.
  EXPECT_EQ(cloud.RequestCount(), 1u);
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t1-new", 1).ok());
  ASSERT_TRUE(WaitFor([&] { return host->Keys().empty(); }));
  EXPECT_EQ(cloud.Requests().back().Header("Authorization"), "Bearer t1-new");
}

TEST_F(OutboxTest, TheSameKeyTwiceIsOneSale) {
  auto host = StartHost();
  ASSERT_TRUE(host->service.Queue(Sale("k1", 7, 1000)).ok());
  ASSERT_TRUE(host->service.Queue(Sale("k1", 7, 1000)).ok());
  ASSERT_TRUE(host->service.Queue(Sale("k1", 9, 2000)).ok());  // first one kept
  OutboxStatus status = host->Status();
  // The later duplicates are accepted but add no entry.
  ASSERT_EQ(status.entries.size(), 1u);
  EXPECT_EQ(status.pending, 1);
  EXPECT_EQ(status.entries[0].user_id, 7);
  // final_amount is read from the stored body, so 1000 shows the first entry's body was kept.
  EXPECT_EQ(status.entries[0].final_amount, 1000);
}

TEST_F(OutboxTest, QueueRefusesWhatCouldNeverBeDelivered) {
  struct Case {
    const char* name;
    std::function<void(OutboxEntry&)> change;
    std::string error;  // empty: accepted
  };
  // 200 characters is the longest accepted key; a body given as text must parse to a JSON object;
  // sold_at must not be empty; user_id must be above 0.
  const Case cases[] = {
      {"empty key", [](OutboxEntry& e) { e.idempotency_key = ""; },
       "kunci idempotensi wajib diisi"},
      {"key of 201", [](OutboxEntry& e) { e.idempotency_key = std::string(201, 'k'); },
       "kunci idempotensi terlalu panjang"},
      {"key of 200", [](OutboxEntry& e) { e.idempotency_key = std::string(200, 'k'); }, ""},
      {"body a list", [](OutboxEntry& e) { e.body = Json::array({1}); },
       "isi transaksi harus berupa objek JSON"},
      {"body missing", [](OutboxEntry& e) { e.body = nullptr; },
       "isi transaksi harus berupa objek JSON"},
      {"body text not JSON", [](OutboxEntry& e) { e.body = "{nope"; },
       "isi transaksi harus berupa objek JSON"},
      {"body text of a list", [](OutboxEntry& e) { e.body = "[]"; },
       "isi transaksi harus berupa objek JSON"},
      {"body text of an object", [](OutboxEntry& e) { e.body = "{}"; }, ""},
      {"body with a text that is not UTF-8",
       [](OutboxEntry& e) {
         e.body = Json{{"n", "\xff"}};
       },
       "isi transaksi harus berupa objek JSON"},
      {"no sold_at", [](OutboxEntry& e) { e.sold_at = ""; }, "waktu penjualan wajib diisi"},
      {"user 0", [](OutboxEntry& e) { e.user_id = 0; }, "pengguna transaksi tidak valid"},
      {"user -1", [](OutboxEntry& e) { e.user_id = -1; }, "pengguna transaksi tidak valid"},
  };
  auto host = StartHost();
  int accepted = 0;
  for (const Case& row : cases) {
    // Prefixing the row name keeps every key distinct, so accepted rows do not collapse into one
    // entry by key.
    OutboxEntry entry = Sale(std::string("key-") + row.name);
    row.change(entry);
    Status queued = host->service.Queue(entry);
    EXPECT_EQ(queued.message(), row.error) << row.name;
    if (queued.ok()) ++accepted;
    // The running count proves that a refused entry adds nothing and an accepted one adds exactly
    // one.
    EXPECT_EQ(host->Status().entries.size(), static_cast<size_t>(accepted)) << row.name;
  }
}

TEST_F(OutboxTest, RetryAndDiscardRules) {
  ScriptedCloud cloud;
  // Atomic because the script runs on the cloud's own thread and must see the change made later in
  // the test.
  std::atomic<int> status{422};
  cloud.SetScript([&](const CloudRequest&) {
    return CloudReply::Answer(status, R"({"message":"shift tidak terbuka"})");
  });
  auto host = StartHost();
  ASSERT_TRUE(host->service.Queue(Sale("refused-1")).ok());
  ASSERT_TRUE(host->service.Queue(Sale("refused-2")).ok());
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t", 7).ok());
  host->delivery.Start();
  ASSERT_TRUE(WaitFor([&] { return host->Status().refused == 2; }));
  // Signing out stops further sends, so "pending" stays pending through the cases below.
  ASSERT_TRUE(host->service.SetCloudSession("", "", 7).ok());
  ASSERT_TRUE(host->service.Queue(Sale("pending")).ok());

  struct Case {
    const char* name;
    std::function<Status()> call;
    std::string error;
  };
  // The cases run in order and build on each other: "discard it again" finds nothing because the
  // case before removed it. A pending sale cannot be discarded but can be retried without error.
  const Case cases[] = {
      {"discard pending", [&] { return host->service.Discard("pending"); },
       "transaksi masih menunggu dikirim dan tidak dapat dihapus"},
      {"discard unknown", [&] { return host->service.Discard("nope"); },
       "transaksi tidak ditemukan di antrean"},
      {"retry unknown", [&] { return host->service.Retry("nope"); },
       "transaksi tidak ditemukan di antrean"},
      {"retry pending", [&] { return host->service.Retry("pending"); }, ""},
      {"discard refused", [&] { return host->service.Discard("refused-2"); }, ""},
      {"discard it again", [&] { return host->service.Discard("refused-2"); },
       "transaksi tidak ditemukan di antrean"},
      {"retry refused", [&] { return host->service.Retry("refused-1"); }, ""},
  };
  for (const Case& row : cases) EXPECT_EQ(row.call().message(), row.error) << row.name;

  OutboxStatus now = host->Status();
  // The retried refused-1 keeps its place ahead of pending, and neither counts as refused any
  // more.
  EXPECT_EQ(host->Keys(), (std::vector<std::string>{"refused-1", "pending"}));
  EXPECT_EQ(now.pending, 2);
  EXPECT_EQ(now.refused, 0);
  EXPECT_EQ(now.entries[0].attempts, 1);  // kept across the retry
  EXPECT_EQ(now.entries[0].last_error, "shift tidak terbuka");
  // Once the service takes it, the retried sale goes.
  status = 201;
  // The new session prompts delivery of both pending sales, which the cloud now accepts.
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "t", 7).ok());
  ASSERT_TRUE(WaitFor([&] { return host->Keys().empty(); }));
}

TEST_F(OutboxTest, PendingSalesSurviveARestart) {
  ScriptedCloud cloud;
  // Only in-flight sent with the old token hangs; everything after the restart is answered 201.
  cloud.SetScript([](const CloudRequest& r) {
    return r.Header("Idempotency-Key") == "in-flight" && r.Header("Authorization") == "Bearer old"
               ? CloudReply::Hang()
               : CloudReply::Answer(201);
  });
  {
    // The 60-second deadline means only tearing down the host can end the hanging request.
    auto host = StartHost(milliseconds(60'000));
    ASSERT_TRUE(host->service.Queue(Sale("in-flight")).ok());
    ASSERT_TRUE(host->service.Queue(Sale("waiting", 8)).ok());
    ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "old", 7).ok());
    host->delivery.Start();
    // The wait covers only the arrival of the request. "waiting" belongs to user 8, who has no
    // session yet, so it is never sent before the restart.
    ASSERT_TRUE(WaitFor([&] { return cloud.RequestCount() == 1; }));
    // The process ends while the service has not answered: the request is
    // cut short (well before its minute) and the sale stays, untouched.
  }
  auto host = StartHost();
  OutboxStatus before = host->Status();
  ASSERT_EQ(before.entries.size(), 2u);
  // The request that was cut short counts as no attempt and leaves no error.
  EXPECT_EQ(before.entries[0].attempts, 0);
  EXPECT_EQ(before.entries[0].last_error, "");
  host->delivery.Start();
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "new7", 7).ok());
  ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), "new8", 8).ok());
  ASSERT_TRUE(WaitFor([&] { return host->Keys().empty(); }));
  std::vector<std::string> keys;
  for (const CloudRequest& r : cloud.Requests()) keys.push_back(r.Header("Idempotency-Key"));
  // in-flight is sent twice under the same key, once before and once after the restart.
  EXPECT_EQ(keys, (std::vector<std::string>{"in-flight", "in-flight", "waiting"}));
}

TEST_F(OutboxTest, TheTokenNeverReachesTheLog) {
  const std::string token = "SECRET-token-3f9a";
  ScriptedCloud cloud;
  std::atomic<int> seen{0};
  // k1 gets 503, then 422 on its retry after the short back-off. k2 gets 201, and k3 gets 401,
  // which drops the session and ends the wait below with k4 still queued.
  cloud.SetScript([&](const CloudRequest&) {
    switch (++seen) {
      case 1:
        return CloudReply::Answer(503);
      case 2:
        return CloudReply::Answer(422, R"({"message":"ditolak"})");
      case 3:
        return CloudReply::Answer(201);
      default:
        return CloudReply::Answer(401);
    }
  });
  // The capture outlives the host, so lines logged while the host is torn down are checked too.
  testing::LogCapture log;
  {
    auto host = StartHost();
    for (const char* key : {"k1", "k2", "k3", "k4"})
      ASSERT_TRUE(host->service.Queue(Sale(key)).ok());
    ASSERT_TRUE(host->service.SetCloudSession(cloud.BaseUrl(), token, 7).ok());
    host->delivery.Start();
    ASSERT_TRUE(WaitFor([&] { return host->service.CloudSessions().empty(); }));
  }
  ASSERT_TRUE(log.HasPrefix("Outbox: sale k1 not delivered: HTTP 503"));
  EXPECT_TRUE(log.Has("Outbox: sale k1 refused: ditolak"));
  EXPECT_TRUE(log.Has("Outbox: sale k2 delivered (HTTP 201)"));
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
}

TEST_F(OutboxTest, SessionsAreCheckedAndHeldInMemoryOnly) {
  auto host = StartHost();
  // User 0 is rejected, as are a non-http scheme and an empty address that still has a token.
  EXPECT_EQ(host->service.SetCloudSession("http://x/api", "t", 0).message(),
            "pengguna cloud tidak valid");
  EXPECT_EQ(host->service.SetCloudSession("ftp://x/api", "t", 1).message(),
            "alamat server cloud tidak valid");
  EXPECT_EQ(host->service.SetCloudSession("", "t", 1).message(), "alamat server cloud tidak valid");
  EXPECT_TRUE(host->service.SetCloudSession("", "", 1).ok());  // forgetting needs no address
  const std::string token = "only-in-memory-0c1d";
  ASSERT_TRUE(host->service.SetCloudSession("https://cloud.example/api", token, 1).ok());
  ASSERT_TRUE(host->service.Queue(Sale("k1", 2)).ok());
  std::string file;
  // The write-ahead log is read as well as the main file, since recent writes may sit only there.
  // A missing file just adds nothing.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream in(path_ + suffix, std::ios::binary);
    file.append(std::istreambuf_iterator<char>(in), {});
  }
  // Finding the key shows the queued write is in the scanned bytes, so the token's absence means
  // something.
  EXPECT_NE(file.find("k1"), std::string::npos);
  EXPECT_EQ(file.find(token), std::string::npos);
}

// The bound methods, as the page calls them.
TEST_F(OutboxTest, PageCalls) {
  auto host = StartHost();
  ApiServices services;
  services.outbox_service = &host->service;
  API api(services);
  MethodRegistry registry;
  api.Register(registry);
  // Methods are registered as "api.API." plus the name and take a JSON array of positional
  // arguments. A call returns "null" on success, or "rejected: " followed by the message.
  auto call = [&](const std::string& name, const std::string& args) {
    return testing::PageCall(registry, "api.API." + name, args);
  };
  EXPECT_EQ(call("GetOutboxStatus", "[]"), R"({"pending":0,"refused":0,"entries":[]})");
  EXPECT_EQ(call("QueueOutboxOrder",
                 R"([{"idempotency_key":"k1","user_id":7,"user_name":"Sari",)"
                 R"("sold_at":"2026-12-15T10:00:00Z","body":{"final_amount":35250,"items":[]}}])"),
            "null");
  // k2 has no body, so it is rejected with the object-body message.
  EXPECT_EQ(call("QueueOutboxOrder", R"([{"idempotency_key":"k2","user_id":7,"sold_at":"x"}])"),
            "rejected: isi transaksi harus berupa objek JSON");
  Json status = Json::parse(call("GetOutboxStatus", "[]"));
  // queued_at is set when the sale is queued and so varies between runs; it is removed before the
  // exact comparison and checked for its format separately below.
  status["entries"][0].erase("queued_at");
  EXPECT_EQ(status.dump(),
            R"({"pending":1,"refused":0,"entries":[{"idempotency_key":"k1","user_id":7,)"
            R"("user_name":"Sari","sold_at":"2026-12-15T10:00:00Z","state":"pending",)"
            R"("attempts":0,"last_error":"","final_amount":35250.0}]})");
  EXPECT_TRUE(IsRfc3339(
      Json::parse(call("GetOutboxStatus", "[]"))["entries"][0]["queued_at"].get<std::string>()));
  // Delivery is never started in this test, so no request is made to this address.
  EXPECT_EQ(call("SetCloudSession", R"(["http://127.0.0.1:9/api", "tok", 7])"), "null");
  EXPECT_EQ(call("SetCloudSession", R"(["", "", 7])"), "null");
  // Retrying a pending entry succeeds, while discarding it is refused because it is still pending.
  EXPECT_EQ(call("RetryOutboxOrder", R"(["k1"])"), "null");
  EXPECT_EQ(call("DiscardOutboxOrder", R"(["k1"])"),
            "rejected: transaksi masih menunggu dikirim dan tidak dapat dihapus");
  EXPECT_EQ(call("DiscardOutboxOrder", R"(["zz"])"),
            "rejected: transaksi tidak ditemukan di antrean");
}

// A database written before the outbox existed gains the table on start
// and keeps its rows.
TEST(OutboxSchemaTest, AnOlderDatabaseGainsTheOutbox) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/database");
  {
    Result<std::shared_ptr<Database>> old = Database::Open(dir.path() + "/database/pos.db");
    ASSERT_TRUE(old.ok());
    // Only the base script is applied, giving a file laid out as before the outbox.
    ASSERT_TRUE((*old)->ExecScript(schema::kBaseScript).ok());
    ASSERT_TRUE((*old)->ExecScript("INSERT INTO categories (name) VALUES ('Lama')").ok());
  }
  // InitDB on the same directory must add the outbox table without disturbing existing data.
  Result<std::shared_ptr<Database>> db = InitDB(dir.path());
  ASSERT_TRUE(db.ok()) << db.status().message();
  OutboxRepository repository(*db);
  OutboxService service(repository);
  ASSERT_TRUE(service.Queue(Sale("k1")).ok());
  EXPECT_EQ(service.GetStatus()->pending, 1);
  // The category row written before the upgrade must still be there.
  int64_t categories = 0;
  ASSERT_TRUE((*db)
                  ->QueryRow(nullptr, "SELECT COUNT(*) FROM categories WHERE name = 'Lama'", {},
                             [&](Row& r) { categories = r.Int(0); })
                  .ok());
  EXPECT_EQ(categories, 1);
  // Starting again over a current file changes nothing.
  Result<std::shared_ptr<Database>> again = InitDB(dir.path());
  ASSERT_TRUE(again.ok());
  OutboxRepository repository2(*again);
  // The entry queued after the first start is still pending after the second.
  EXPECT_EQ(OutboxService(repository2).GetStatus()->pending, 1);
}

}  // namespace
}  // namespace dagamora
