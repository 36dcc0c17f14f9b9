// The HTTP interface over real loopback sockets, on both engines: the
// routes, their JSON, the status of every kind of failure, tenant isolation
// and roles, with nothing stored by a refused request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/platform/http/server.h"
#include "cloud/demo/demo_store.h"
#include "cloud/http/routes.h"
#include "cloud/http/static_files.h"
#include "cloud/services/local_time.h"
#include "cloud/services/services.h"
#include "cloud/tests/support/http_fixture.h"
#include "cloud/tests/support/test_database.h"

namespace dagamora::cloud::testing {
namespace {

using Json = nlohmann::json;

// Register gives a store that has not been set up, so the dashboard's stats call answers 404 with
// needs_setup true; ReadyStore gives a set-up store with one product.
TEST_P(HttpTest, StoreSellsThroughAShift) {
  std::string admin = Register("toko-a");
  Reply needs_setup = Call("GET", "/orders/stats", nullptr, admin);
  EXPECT_EQ(needs_setup.status, 404);
  EXPECT_EQ(needs_setup.json().value("needs_setup", false), true);

  int64_t product_id = 0;
  admin = ReadyStore("toko-b", &product_id);
  Reply settings = Call("GET", "/settings", nullptr, admin);
  EXPECT_EQ(settings.json().value("tax_rate", 0.0), 11.0);
  EXPECT_EQ(settings.json().value("store_address", ""), "Jl. Mawar 1");
  std::string cashier = Cashier(admin, "toko-b");

  // Refused with 409 because the cashier has no open shift yet.
  EXPECT_EQ(Call("POST", "/orders", Sale(product_id, 2), cashier).status, 409);  // no shift yet
  Reply open = Call("POST", "/sessions/open",
                    {{"start_amount", 100000}, {"start_denoms", Denoms(1)}}, cashier);
  ASSERT_EQ(open.status, 201) << open.body;
  EXPECT_EQ(open.json()["status"], "OPEN");
  // 900000 is the vault after the shift's 100000 start amount has left it.
  EXPECT_EQ(Call("GET", "/vault", nullptr, cashier).json()["balance"], 900000.0);

  // Both posts carry the same Idempotency-Key and must answer the same order id.
  Reply first =
      Call("POST", "/orders", Sale(product_id, 2), cashier, "Idempotency-Key: sale-1\r\n");
  Reply again =
      Call("POST", "/orders", Sale(product_id, 2), cashier, "Idempotency-Key: sale-1\r\n");
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  EXPECT_EQ(first.json()["user_name"], "kasir");
  EXPECT_EQ(first.json()["items"][0]["product_name"], "Teh Botol");
  EXPECT_EQ(first.json()["final_amount"], 7001.0);
  // The same key with a different body (one unit instead of two) is refused with 422 instead of
  // answering the stored sale.
  EXPECT_EQ(
      Call("POST", "/orders", Sale(product_id, 1), cashier, "Idempotency-Key: sale-1\r\n").status,
      422);

  Reply orders = Call("GET", "/orders", nullptr, admin);
  ASSERT_EQ(orders.json().size(), 1u) << orders.body;
  EXPECT_EQ(orders.json()[0]["user"]["username"], "kasir");
  // Eight left on the shelf: the two units were sold once, although the sale was posted twice.
  EXPECT_EQ(Call("GET", "/products", nullptr, cashier).json()[0]["shelf_stock"], 8);
  Reply stats = Call("GET", "/orders/stats", nullptr, cashier);
  EXPECT_EQ(stats.json()["cash_count"], 1) << stats.body;

  Reply current = Call("GET", "/sessions/current", nullptr, cashier);
  EXPECT_EQ(current.json()["cash_sales"], 7001.0);
  // The calculated end is the start plus the cash sales, 100000 + 7001 = 107001; counting 100000
  // gives a difference of 100000 - 107001 = -7001.
  Reply closed = Call("POST", "/sessions/close",
                      {{"end_amount_physical", 100000}, {"end_denoms", Denoms(1)}}, cashier);
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["status"], "CLOSED");
  EXPECT_EQ(closed.json()["end_amount_calculated"], 107001.0);
  EXPECT_EQ(closed.json()["difference"], -7001.0);
  EXPECT_TRUE(Call("GET", "/sessions/current", nullptr, cashier).json().empty());
  EXPECT_EQ(Call("GET", "/sessions", nullptr, admin).json().size(), 1u);
  EXPECT_EQ(Call("GET", "/vault/transactions", nullptr, admin).json().size(), 3u);
  EXPECT_EQ(Call("GET", "/cashier-transactions", nullptr, admin).json().size(), 3u);
  Reply movements = Call("GET", "/stock-mutations", nullptr, admin);
  EXPECT_EQ(movements.json()[0]["product"]["name"], "Teh Botol") << movements.body;

  // After logout the same token is refused with 401.
  EXPECT_EQ(Call("POST", "/logout", nullptr, cashier).status, 200);
  EXPECT_EQ(Call("GET", "/products", nullptr, cashier).status, 401);
}

// A checkout sent eight times at the same moment with one key (a retry storm
// after a time-out) stores one sale, and every answer names it.
TEST_P(HttpTest, OneKeySentAtOnceStoresOneSale) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = SellingCashier(admin, "toko-a");
  // All eight slots exist before any thread starts, so each thread writes only its own slot and no
  // slot moves while they run.
  std::vector<Reply> replies(8);
  std::vector<std::thread> senders;
  for (Reply& reply : replies) {
    senders.emplace_back([&] {
      reply = Call("POST", "/orders", Sale(product_id, 2), cashier, "Idempotency-Key: sale-42\r\n");
    });
  }
  for (std::thread& sender : senders) sender.join();
  // A reply without an id would add 0 to the set, so one element means every answer named the same
  // sale.
  std::set<int64_t> ids;
  for (const Reply& reply : replies) {
    EXPECT_EQ(reply.status, 201) << reply.body;
    ids.insert(reply.json().value("id", int64_t{0}));
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(Call("GET", "/orders", nullptr, admin).json().size(), 1u);
  // Two units from a shelf of ten: only one sale took stock.
  EXPECT_EQ(Call("GET", "/products", nullptr, admin).json()[0]["shelf_stock"], 8);
}

TEST_P(HttpTest, AnotherStoresIdsAreNotFoundAndNothingChanges) {
  int64_t product_a = 0, product_b = 0;
  std::string admin_a = ReadyStore("toko-a", &product_a);
  std::string admin_b = ReadyStore("toko-b", &product_b);
  std::string cashier_b = Cashier(admin_b, "toko-b");
  int64_t user_b = 0;
  // Store B's cashier id is found by username in B's own user list.
  for (const Json& user : Call("GET", "/users", nullptr, admin_b).json()) {
    if (user["username"] == "kasir") user_b = user["id"];
  }
  std::string cashier_a = Cashier(admin_a, "toko-a");
  // Store A's cashier opens a shift so that the sale case is refused for the foreign product and
  // not for a missing shift, which answers 409.
  ASSERT_EQ(Call("POST", "/sessions/open", {{"start_amount", 100000}, {"start_denoms", Denoms(1)}},
                 cashier_a)
                .status,
            201);
  Json product = {{"name", "Diganti"}, {"selling_price", 1}, {"shelf_stock", 0}};
  struct Case {
    std::string name, method, path, token;
    Json body;
  };
  // Every case uses a store A token with a store B id and must answer 404 with a message.
  const std::vector<Case> cases = {
      {"update product", "PUT", "/products/" + std::to_string(product_b), admin_a, product},
      {"delete product", "DELETE", "/products/" + std::to_string(product_b), admin_a, nullptr},
      {"move stock",
       "POST",
       "/products/" + std::to_string(product_b) + "/stock-moves",
       admin_a,
       {{"direction", "R->G"}, {"quantity", 1}}},
      {"update user",
       "PUT",
       "/users/" + std::to_string(user_b),
       admin_a,
       {{"username", "x"}, {"password", ""}, {"role", "admin"}}},
      {"delete user", "DELETE", "/users/" + std::to_string(user_b), admin_a, nullptr},
      {"sell a product", "POST", "/orders", cashier_a, Sale(product_b, 1)},
  };
  for (const Case& row : cases) {
    Reply reply = Call(row.method, row.path, row.body, row.token);
    EXPECT_EQ(reply.status, 404) << row.name << ": " << reply.body;
    EXPECT_TRUE(reply.json().contains("message")) << row.name;
  }
  // Store B's product keeps its name and its shelf of ten, B still has two users, and B's cashier
  // token still works, so no refused call changed B.
  Json products_b = Call("GET", "/products", nullptr, admin_b).json();
  ASSERT_EQ(products_b.size(), 1u);
  EXPECT_EQ(products_b[0]["name"], "Teh Botol");
  EXPECT_EQ(products_b[0]["shelf_stock"], 10);
  EXPECT_EQ(Call("GET", "/users", nullptr, admin_b).json().size(), 2u);
  EXPECT_EQ(Call("GET", "/products", nullptr, cashier_b).status, 200);
  EXPECT_TRUE(Call("GET", "/orders", nullptr, admin_a).json().empty());
  EXPECT_TRUE(Call("GET", "/stock-mutations", nullptr, admin_b).json().size() >= 1u);
}

TEST_P(HttpTest, BadInputIsRefusedAndNothingIsStored) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = SellingCashier(admin, "toko-a");
  // Each variant starts from a valid sale and changes one field, so any refusal comes from that
  // field alone.
  Json fractional = Sale(product_id, 1);
  fractional["items"][0]["quantity"] = 1.5;
  Json text_price = Sale(product_id, 1);
  text_price["items"][0]["price"] = "3500";
  Json huge = Sale(product_id, 1);
  huge["amount_paid"] = 1e300;
  Json sold_yesterday_text = Sale(product_id, 1);
  sold_yesterday_text["sold_at"] = "kemarin";
  Json sold_at_number = Sale(product_id, 1);
  sold_at_number["sold_at"] = 1738317600;
  Json sold_last_year = Sale(product_id, 1);
  // A time of sale in 2025 is expected to be refused as too old when compared with now.
  sold_last_year["sold_at"] = "2025-01-31T09:30:00.250Z";
  const std::string move = "/products/" + std::to_string(product_id) + "/stock-moves";
  struct Case {
    std::string name, method, path, body;
    bool as_cashier;
    int status;
  };
  // Bodies that are not a JSON object answer 400, well-formed JSON with a wrong type or range
  // answers 422, a 3 MiB body answers 413, and moving 11 from a shelf of ten answers 409.
  const std::vector<Case> cases = {
      {"malformed JSON", "POST", "/products", "{\"name\": ", false, 400},
      {"array body", "POST", "/products", "[1,2]", false, 400},
      {"name not text", "POST", "/products", R"({"name": 5, "selling_price": 1})", false, 422},
      {"fractional stock", "POST", "/products", R"({"name": "A", "shelf_stock": 1.5})", false, 422},
      {"negative price", "POST", "/products", R"({"name": "A", "selling_price": -1})", false, 422},
      {"fractional quantity", "POST", "/orders", fractional.dump(), true, 422},
      {"price as text", "POST", "/orders", text_price.dump(), true, 422},
      {"huge amount", "POST", "/orders", huge.dump(), true, 422},
      {"no items", "POST", "/orders", R"({"payment_method": "Cash", "items": []})", true, 422},
      {"time of sale not a time", "POST", "/orders", sold_yesterday_text.dump(), true, 422},
      {"time of sale a number", "POST", "/orders", sold_at_number.dump(), true, 422},
      {"time of sale too old", "POST", "/orders", sold_last_year.dump(), true, 422},
      {"negative deposit", "POST", "/vault/deposit", R"({"amount": -5})", false, 422},
      {"deposit as text", "POST", "/vault/deposit", R"({"amount": "5"})", false, 422},
      {"malformed login", "POST", "/login", "{", false, 400},
      {"oversize body", "POST", "/products", std::string(3 * 1024 * 1024, ' '), false, 413},
      {"move a fraction", "POST", move, R"({"direction": "R->G", "quantity": 1.5})", false, 422},
      {"move zero", "POST", move, R"({"direction": "R->G", "quantity": 0})", false, 422},
      {"move a negative", "POST", move, R"({"direction": "SUP->G", "quantity": -2})", false, 422},
      {"move as text", "POST", move, R"({"direction": "R->G", "quantity": "1"})", false, 422},
      {"unknown direction", "POST", move, R"({"direction": "R->X", "quantity": 1})", false, 422},
      {"more than the shelf", "POST", move, R"({"direction": "R->G", "quantity": 11})", false, 409},
      {"version not a time", "PUT", "/products/" + std::to_string(product_id),
       R"({"name": "A", "shelf_stock": 1, "updated_at": "kemarin"})", false, 422},
  };
  for (const Case& row : cases) {
    // Send takes raw text because several bodies are not valid JSON, and it takes the full path,
    // so the /api prefix is added here.
    Reply reply = Send(server_->port(), row.method, "/api" + row.path, row.body,
                       row.as_cashier ? cashier : admin);
    EXPECT_EQ(reply.status, row.status) << row.name << ": " << reply.body;
    EXPECT_TRUE(reply.json().contains("message")) << row.name << ": " << reply.body;
  }
  // Nothing was stored: still one product with ten on the shelf, no orders, and the vault
  // unchanged at 900000.
  EXPECT_EQ(Call("GET", "/products", nullptr, admin).json().size(), 1u);
  EXPECT_EQ(Call("GET", "/products", nullptr, admin).json()[0]["shelf_stock"], 10);
  EXPECT_TRUE(Call("GET", "/orders", nullptr, admin).json().empty());
  EXPECT_EQ(Call("GET", "/vault", nullptr, admin).json()["balance"], 900000.0);
}

// A sale sent late by a terminal's outbox, with its time of sale in a
// browser's form: dated then, in the store's offset, and received now.
TEST_P(HttpTest, LateSaleIsDatedAtItsTimeOfSale) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = SellingCashier(admin, "toko-a");
  // The sale happened one hour before now.
  const int64_t sold = static_cast<int64_t>(std::time(nullptr)) - 3600;
  std::string utc = FormatLocal(sold, 0);  // "...+00:00"
  Json sale = Sale(product_id, 1);
  // The first 19 characters are the date and time to the second; ".123Z" replaces the offset,
  // giving milliseconds in UTC.
  sale["sold_at"] = utc.substr(0, 19) + ".123Z";
  Reply stored = Call("POST", "/orders", sale, cashier, "Idempotency-Key: outbox-1\r\n");
  ASSERT_EQ(stored.status, 201) << stored.body;
  // created_at is the time of sale shown at a seven-hour offset, to the second, so the
  // milliseconds are dropped.
  EXPECT_EQ(stored.json()["created_at"], FormatLocal(sold, 7 * 3600));
  std::optional<int64_t> received = ParseLocal(stored.json()["received_at"].get<std::string>());
  ASSERT_TRUE(received.has_value()) << stored.body;
  // received_at is the time the post arrived, at least an hour after the sale.
  EXPECT_GE(*received, sold + 3600);
  // A resend from the outbox with the same key answers the stored sale, leaving one order.
  Reply resent = Call("POST", "/orders", sale, cashier, "Idempotency-Key: outbox-1\r\n");
  EXPECT_EQ(resent.json()["id"], stored.json()["id"]);
  EXPECT_EQ(Call("GET", "/orders", nullptr, admin).json().size(), 1u);
}

TEST_P(HttpTest, StockMovesAndEditsCarryingTheVersionRead) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  const std::string path = "/products/" + std::to_string(product_id);
  Json loaded = Call("GET", "/products", nullptr, admin).json()[0];
  // SUP->G adds five to the warehouse stock.
  Reply moved =
      Call("POST", path + "/stock-moves", {{"direction", "SUP->G"}, {"quantity", 5}}, admin);
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json()["warehouse_stock"], loaded["warehouse_stock"].get<int64_t>() + 5);

  // The record as loaded before the move is stale; as answered now it is not.
  Json edit = loaded;
  edit["name"] = "Teh Botol Dingin";
  // The record loaded before the move carries an older updated_at, so the edit is refused with 409
  // and the product's message.
  Reply stale = Call("PUT", path, edit, admin);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["message"], "Data produk sudah berubah, muat ulang halaman");
  // Reloading gives the current version, which the next save accepts; that save sets a new
  // version, so sending the same body again is refused.
  edit = Call("GET", "/products", nullptr, admin).json()[0];
  edit["name"] = "Teh Botol Dingin";
  Reply saved = Call("PUT", path, edit, admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(Call("PUT", path, edit, admin).status, 409);  // the same version twice
  Json now = Call("GET", "/products", nullptr, admin).json()[0];
  EXPECT_EQ(now["name"], "Teh Botol Dingin");
  EXPECT_EQ(now["warehouse_stock"], moved.json()["warehouse_stock"]);
  EXPECT_EQ(now["updated_at"], saved.json()["updated_at"]);
  Json movements = Call("GET", "/stock-mutations", nullptr, admin).json();
  ASSERT_FALSE(movements.empty());
  // The first movement listed is expected to be this move, recorded as a purchase from SUPPLIER to
  // GUDANG.
  EXPECT_EQ(movements[0]["type"], "PURCHASE");
  EXPECT_EQ(movements[0]["from_location"], "SUPPLIER");
  EXPECT_EQ(movements[0]["to_location"], "GUDANG");
}

TEST_P(HttpTest, CashierIsForbiddenTheAdministratorsCalls) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = Cashier(admin, "toko-a");
  Json product = {{"name", "B"}, {"selling_price", 1}};
  struct Case {
    std::string name, method, path;
    Json body;
  };
  const std::string product_path = "/products/" + std::to_string(product_id);
  // Each administrator call must answer 403 to the cashier's token.
  const std::vector<Case> cases = {
      {"create product", "POST", "/products", product},
      {"update product", "PUT", product_path, product},
      {"delete product", "DELETE", product_path, nullptr},
      {"move stock",
       "POST",
       product_path + "/stock-moves",
       {{"direction", "SUP->G"}, {"quantity", 1}}},
      {"list users", "GET", "/users", nullptr},
      {"create user",
       "POST",
       "/users",
       {{"username", "x"}, {"password", "rahasia1"}, {"role", "admin"}}},
      {"orders report", "GET", "/orders", nullptr},
      {"vault deposit", "POST", "/vault/deposit", {{"amount", 5}}},
      {"store setup", "POST", "/settings/setup", {{"store_name", "X"}, {"tax_rate", 5}}},
  };
  for (const Case& row : cases) {
    Reply reply = Call(row.method, row.path, row.body, cashier);
    EXPECT_EQ(reply.status, 403) << row.name << ": " << reply.body;
  }
  // The refused calls changed nothing: one product with its name, two users, and the store name
  // set up by ReadyStore.
  Json products = Call("GET", "/products", nullptr, cashier).json();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0]["name"], "Teh Botol");
  EXPECT_EQ(Call("GET", "/users", nullptr, admin).json().size(), 2u);
  EXPECT_EQ(Call("GET", "/settings", nullptr, admin).json()["store_name"], "Toko toko-a");
}

TEST_P(HttpTest, EdgeBehaviour) {
  // Health answers without a token; other routes need a valid one.
  EXPECT_EQ(Call("GET", "/health").status, 200);
  EXPECT_EQ(Call("GET", "/products").status, 401);
  EXPECT_EQ(Call("GET", "/products", nullptr, "not-a-token").status, 401);
  Reply unknown = Call("GET", "/nothing-here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.json().contains("message"));

  // A preflight from the allowed origin answers 204, echoes that origin and allows the
  // Idempotency-Key header.
  Reply preflight =
      Send(server_->port(), "OPTIONS", "/api/orders", "", "",
           "Origin: http://127.0.0.1:17348\r\nAccess-Control-Request-Method: POST\r\n");
  EXPECT_EQ(preflight.status, 204);
  EXPECT_TRUE(preflight.HasHeader("Access-Control-Allow-Origin: http://127.0.0.1:17348"));
  EXPECT_TRUE(preflight.HasHeader("Idempotency-Key"));
  // A preflight from any other origin is refused with 403 and gets no allow-origin header.
  Reply stranger = Send(server_->port(), "OPTIONS", "/api/orders", "", "",
                        "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n");
  EXPECT_EQ(stranger.status, 403);
  EXPECT_FALSE(stranger.HasHeader("Access-Control-Allow-Origin"));

  std::string admin = Register("toko-a");
  // A login that carries an invalid token still succeeds; the credentials in the body decide.
  Reply stale =
      Send(server_->port(), "POST", "/api/login",
           R"({"username": "admin", "password": "rahasia1", "store_id": "toko-a"})", "stale-token");
  EXPECT_EQ(stale.status, 200) << stale.body;
  EXPECT_EQ(stale.json()["tenant"]["slug"], "toko-a");
  EXPECT_EQ(stale.json()["user"]["role"], "admin");
  EXPECT_EQ(Call("POST", "/login",
                 {{"username", "admin"}, {"password", "salah123"}, {"store_id", "toko-a"}})
                .status,
            401);
  // A store slug that is already registered is refused with 409.
  EXPECT_EQ(Call("POST", "/register",
                 {{"store_name", "Lagi"},
                  {"store_slug", "toko-a"},
                  {"username", "admin"},
                  {"password", "rahasia1"}})
                .status,
            409);
  EXPECT_EQ(Call("GET", "/tenant/info", nullptr, admin).json()["slug"], "toko-a");
  // After the password change, the new password logs in.
  EXPECT_EQ(Call("POST", "/change-password",
                 {{"old_password", "rahasia1"}, {"new_password", "baru1234"}}, admin)
                .status,
            200);
  EXPECT_EQ(Call("POST", "/login",
                 {{"username", "admin"}, {"password", "baru1234"}, {"store_id", "toko-a"}})
                .status,
            200);
}

TEST_P(HttpTest, PlatformAccountAndDemoStore) {
  // The process id in the folder name keeps concurrent runs from sharing one folder.
  std::string dir = ::testing::TempDir() + "http_test_data_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(services_->accounts.EnsurePlatformAccount(dir).ok());
  ASSERT_TRUE(EnsureDemoStore(*services_, dir).ok());
  // A second call on the same folder must leave the demo store and the passwords file as they are.
  ASSERT_TRUE(EnsureDemoStore(*services_, dir).ok());  // a second start changes nothing
  std::map<std::string, std::string> passwords;
  std::ifstream file(dir + "/" + kInitialPasswordsFile);
  // Only lines of the form "name: password" whose first space follows the colon are read, and each
  // name may appear once.
  for (std::string line; std::getline(file, line);) {
    size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find(' ') == colon + 1) {
      EXPECT_EQ(passwords.count(line.substr(0, colon)), 0u)
          << line.substr(0, colon) << " written twice";
      passwords[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  // The passwords file must be readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(dir + "/" + kInitialPasswordsFile).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The folder is removed before the logins; the passwords are already in the map.
  std::filesystem::remove_all(dir);

  Reply platform = Call("POST", "/login",
                        {{"username", "superadmin"},
                         {"password", passwords["superadmin"]},
                         {"store_id", "superadmin"}});
  ASSERT_EQ(platform.status, 200) << platform.body;
  // The platform account belongs to no store, so its tenant is null and the store-level reads
  // answer an empty object.
  EXPECT_TRUE(platform.json()["tenant"].is_null());
  std::string token = platform.json()["access_token"];
  for (const char* path : {"/tenant/info", "/settings"}) {
    Reply reply = Call("GET", path, nullptr, token);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.json(), Json::object()) << path;
  }

  Reply cashier =
      Call("POST", "/login",
           {{"username", "kasir"}, {"password", passwords["kasir"]}, {"store_id", kDemoStoreId}});
  ASSERT_EQ(cashier.status, 200) << cashier.body;
  std::string kasir = cashier.json()["access_token"];
  // The demo store must come stocked, with at least 30 products and money in the vault.
  EXPECT_GE(Call("GET", "/products", nullptr, kasir).json().size(), 30u);
  EXPECT_GT(Call("GET", "/vault", nullptr, kasir).json()["balance"], 0.0);
  Reply admin =
      Call("POST", "/login",
           {{"username", "admin"}, {"password", passwords["admin"]}, {"store_id", kDemoStoreId}});
  ASSERT_EQ(admin.status, 200);
  // Setup is done: the dashboard's first call answers data, not needs_setup.
  EXPECT_EQ(Call("GET", "/orders/stats", nullptr, admin.json()["access_token"]).status, 200);
}

TEST_P(HttpTest, SettingsFormWithLogo) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = Cashier(admin, "toko-a");
  // The eight-byte PNG signature followed by 64 zero bytes, enough to pass as an image upload.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');

  // Each part is a field name, an optional file name and a value; a part with a file name is an
  // upload.
  Reply saved = PostForm("/settings",
                         {{"store_name", {}, "Toko Baru"},
                          {"tax_rate", {}, "11.5"},
                          {"print_session_slip", {}, "0"},
                          {"receipt_logo", "logo.png", png}},
                         admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["tax_rate"], 11.5);
  EXPECT_EQ(saved.json()["print_session_slip"], false);
  std::string logo = saved.json()["receipt_logo"];
  // The stored logo path is relative to the storage folder, and the file there must hold exactly
  // the uploaded bytes.
  ASSERT_TRUE(logo.starts_with("logos/")) << logo;
  std::ifstream stored(storage_dir_ + "/" + logo, std::ios::binary);
  std::stringstream stored_bytes;
  stored_bytes << stored.rdbuf();
  EXPECT_EQ(stored_bytes.str(), png);
  EXPECT_EQ(Call("GET", "/tenant/info", nullptr, admin).json()["name"], "Toko Baru");

  struct Case {
    std::string name;
    std::vector<Part> parts;
    int status;
    std::string error_field;
  };
  // Each rejected save answers 422 and names its field under errors; a logo part without a file
  // name may only carry the current logo's name.
  const std::vector<Case> cases = {
      {"tax rate above 100", {{"tax_rate", {}, "150"}}, 422, "tax_rate"},
      {"logo not an image",
       {{"store_name", {}, "X"}, {"receipt_logo", "logo.png", "<svg></svg>"}},
       422,
       "receipt_logo"},
      {"logo over 1 MB",
       {{"receipt_logo", "big.png", png + std::string(1024 * 1024, 'x')}},
       422,
       "receipt_logo"},
      {"path-traversing logo name",
       {{"receipt_logo", {}, "../../etc/passwd"}},
       422,
       "receipt_logo"},
      {"another file's name", {{"receipt_logo", {}, "logos/1-other.png"}}, 422, "receipt_logo"},
  };
  for (const Case& row : cases) {
    Reply reply = PostForm("/settings", row.parts, admin);
    EXPECT_EQ(reply.status, row.status) << row.name << ": " << reply.body;
    EXPECT_TRUE(reply.json()["errors"].contains(row.error_field)) << row.name << ": " << reply.body;
  }
  // A JSON body is refused with 400 because this route reads a form.
  Reply not_form = Call("POST", "/settings", {{"store_name", "X"}}, admin);
  EXPECT_EQ(not_form.status, 400);
  // The failed saves changed nothing, and only one logo file remains in the folder.
  Json unchanged = Call("GET", "/settings", nullptr, admin).json();
  EXPECT_EQ(unchanged["store_name"], "Toko Baru");
  EXPECT_EQ(unchanged["tax_rate"], 11.5);
  EXPECT_EQ(unchanged["receipt_logo"], logo);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(storage_dir_ + "/logos"))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);

  // A cashier's save changes the printer field only.
  Reply cashier_save = PostForm("/settings",
                                {{"store_name", {}, "Diubah Kasir"},
                                 {"bridge_token", {}, "token-printer"},
                                 {"receipt_logo", {}, ""}},
                                cashier);
  EXPECT_EQ(cashier_save.status, 200) << cashier_save.body;
  Json after = Call("GET", "/settings", nullptr, cashier).json();
  EXPECT_EQ(after["bridge_token"], "token-printer");
  EXPECT_EQ(after["store_name"], "Toko Baru");
  EXPECT_EQ(after["receipt_logo"], logo);

  // Saving with the current logo's name keeps it; a new upload replaces the
  // file; an empty logo part from the administrator removes the logo.
  auto logo_files = [&] {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(storage_dir_ + "/logos"))
      count += entry.is_regular_file();
    return count;
  };
  // The current logo's name keeps the logo; the new upload gets a new name, deletes the old file
  // and leaves one file; an empty part from the administrator clears the name and deletes the
  // file.
  EXPECT_EQ(PostForm("/settings", {{"receipt_logo", {}, logo}}, admin).status, 200);
  Reply replaced = PostForm("/settings", {{"receipt_logo", "new.png", png + "2"}}, admin);
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  std::string new_logo = replaced.json()["receipt_logo"];
  EXPECT_NE(new_logo, logo);
  EXPECT_FALSE(std::filesystem::exists(storage_dir_ + "/" + logo));
  EXPECT_EQ(logo_files(), 1u);
  EXPECT_EQ(PostForm("/settings", {{"receipt_logo", {}, ""}}, admin).status, 200);
  EXPECT_EQ(Call("GET", "/settings", nullptr, admin).json()["receipt_logo"], "");
  EXPECT_EQ(logo_files(), 0u);
}

TEST_P(HttpTest, OpenApiDocumentNamesExactlyTheRoutes) {
  Reply reply = Call("GET", "/openapi.json");
  ASSERT_EQ(reply.status, 200);
  Json doc = reply.json();
  ASSERT_TRUE(doc.is_object()) << reply.body.substr(0, 200);
  EXPECT_EQ(doc["servers"][0]["url"], "/api");
  std::set<std::string> documented;
  for (const auto& [path, operations] : doc["paths"].items()) {
    for (const auto& [method, operation] : operations.items()) {
      std::string upper = method;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      documented.insert(upper + " " + path);
      // Every documented operation reaches a route: neither an unknown path nor another method.
      std::string concrete = path;
      // Only the first {id} is replaced, with 1, to form a concrete path.
      if (size_t brace = concrete.find("{id}"); brace != std::string::npos)
        concrete.replace(brace, 4, "1");
      // With an invalid token a routed call is refused for its token, so a 405 or the
      // unknown-address message means the documented method and path reach no route.
      Reply routed = Call(upper, concrete, nullptr, "not-a-token");
      EXPECT_NE(routed.status, 405) << upper << " " << path;
      EXPECT_NE(routed.json().value("message", ""), "Alamat tidak dikenal") << upper << " " << path;
    }
  }
  // Every route built is documented.
  std::vector<std::string> names = http::ApiRouteNames(*services_);
  const std::set<std::string> routes(names.begin(), names.end());
  EXPECT_EQ(routes.size(), names.size()) << "a route added twice";
  EXPECT_EQ(documented, routes);
}

INSTANTIATE_ON_BOTH_ENGINES(HttpTest);

TEST(StaticFilesTest, ServesInsideTheFolderWithHistoryFallback) {
  std::string root = ::testing::TempDir() + "http_test_static_" + std::to_string(::getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/web/assets");
  std::filesystem::create_directories(root + "/storage/logos");
  std::ofstream(root + "/web/index.html") << "<html>app</html>";
  std::ofstream(root + "/web/assets/app.js") << "let a = 1;";
  std::ofstream(root + "/storage/logos/logo.png") << "png";
  std::ofstream(root + "/secret.txt") << "secret";
  // A link inside the storage folder that points to a file outside it.
  std::filesystem::create_symlink(root + "/secret.txt", root + "/storage/link.txt");
  // The web folder has no prefix and has its third field set, so unknown page routes such as
  // /reports answer index.html while missing assets still answer 404; the storage folder serves
  // under /storage without that fallback.
  http::StaticFolder web{root + "/web", "", true};
  http::StaticFolder storage{root + "/storage", "/storage", false};
  struct Case {
    std::string name, method, path;
    const http::StaticFolder* folder;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"index", "GET", "/", &web, 200, "<html>app</html>"},
      {"asset", "GET", "/assets/app.js", &web, 200, "let a = 1;"},
      {"page route", "GET", "/reports", &web, 200, "<html>app</html>"},
      {"missing asset", "GET", "/assets/none.js", &web, 404, ""},
      {"parent segment", "GET", "/../secret.txt", &web, 404, ""},
      {"upload", "GET", "/storage/logos/logo.png", &storage, 200, "png"},
      {"upload parent", "GET", "/storage/../secret.txt", &storage, 404, ""},
      {"upload link out", "GET", "/storage/link.txt", &storage, 404, ""},
      {"upload folder", "GET", "/storage/logos", &storage, 404, ""},
      {"post", "POST", "/storage/logos/logo.png", &storage, 405, ""},
  };
  for (const Case& row : cases) {
    ::dagamora::http::Request request;
    request.method = row.method;
    request.path = row.path;
    ::dagamora::http::Response response = http::ServeStatic(*row.folder, request);
    EXPECT_EQ(response.status, row.status) << row.name;
    // Successful rows must return the file's exact bytes, and every refusal carries a JSON
    // message.
    if (row.status == 200) EXPECT_EQ(response.body, row.body) << row.name;
    if (row.status != 200) EXPECT_NE(response.body.find("message"), std::string::npos) << row.name;
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace dagamora::cloud::testing
