// The platform console's calls over real loopback sockets, on both engines:
// who may call them, stores registered, changed and switched off and on,
// every content kind round-tripped, and program downloads streamed in,
// served back, replaced and deleted with nothing left behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backend/platform/http/server.h"
#include "cloud/http/routes.h"
#include "cloud/http/static_files.h"
#include "cloud/services/services.h"
#include "cloud/tests/support/http_fixture.h"
#include "cloud/tests/support/test_database.h"

namespace dagamora::cloud::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// 3 MiB, or 3145728 bytes: the streamed-upload limit given to the server and the size the test
// files are measured against. A file one byte over it is refused with 413.
constexpr size_t kUploadLimit = 3 * 1024 * 1024;

// One request with its body's content type, on the shared raw-socket client.
Reply SendTyped(int port, const std::string& method, const std::string& target,
                const std::string& body, const std::string& token,
                const std::string& content_type) {
  // The Content-Type header is added only when there is a body, so GET and DELETE calls and
  // bodiless POSTs go out without one.
  return Send(port, method, target, body, token,
              body.empty() ? "" : "Content-Type: " + content_type + "\r\n");
}

// One multipart field; giving it a filename makes it a file part sent as application/octet-stream.
struct Part {
  std::string name;
  std::string body;
  std::optional<std::string> filename = std::nullopt;
};

// Frames each part with the fixed boundary xYzBoundary, which Upload names in its content type,
// and ends with the closing delimiter: the boundary followed by two dashes.
std::string Form(const std::vector<Part>& parts) {
  std::string body;
  for (const Part& part : parts) {
    body += "--xYzBoundary\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.filename) {
      body += "; filename=\"" + *part.filename + "\"\r\nContent-Type: application/octet-stream";
    }
    body += "\r\n\r\n" + part.body + "\r\n";
  }
  return body + "--xYzBoundary--\r\n";
}

// Bytes that are not text and hold the boundary's first letters now and then.
std::string Binary(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Mixes position and seed so that the two test files differ: with seed 1, byte 0 is 7 and byte 1
  // is 131 + 7 = 138. The i / 997 term shifts the pattern slowly along the file.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 997) & 0xFF);
  // Starting at offset 5000 and then every 70001 bytes, eight bytes are overwritten with a line
  // break and the start of the boundary. The upload only comes back intact if the parser never
  // ends a part on such a partial match. The i + 8 < size test keeps each write inside the buffer.
  for (size_t i = 5000; i + 8 < size; i += 70001) bytes.replace(i, 8, "\r\n--xYzB");
  return bytes;
}

size_t FilesIn(const std::string& folder) {
  // A folder that does not exist counts as empty; only regular files directly inside the folder
  // are counted.
  if (!fs::exists(folder)) return 0;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
  return count;
}

// Each test gets its own Services on the engine's database, a server on a loopback port answering
// the API, and a platform token obtained by signing in through that API.
class SuperadminTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    services_ = std::make_unique<Services>(db());
    // The process id keeps parallel test processes apart. remove_all clears anything an earlier
    // run with the same id left before the folders are made.
    root_ = ::testing::TempDir() + "superadmin_test_" + std::to_string(::getpid());
    fs::remove_all(root_);
    fs::create_directories(storage());
    fs::create_directories(incoming());
    // Creates the platform account and writes its initial password into the passwords file under
    // root_, which is read back below.
    ASSERT_TRUE(services_->accounts.EnsurePlatformAccount(root_).ok());
    http::ApiOptions options;
    options.storage_dir = storage();
    // Requests the API does not answer fall through to ServeStorage over the storage folder; this
    // is how Get fetches /storage/downloads URLs.
    options.fallback = [storage = storage()](const ::dagamora::http::Request& request) {
      return http::ServeStorage(storage, request);
    };
    ::dagamora::http::Options server_options;
    // Ordinary bodies stop at 256 KiB. Bodies under /api are instead streamed to files in
    // incoming(), up to kUploadLimit, which is how the uploads of nearly 3 MiB below get through.
    server_options.max_body_bytes = 256 * 1024;
    server_options.error_answer = http::ServerRefusal;
    server_options.body_to_file = http::StreamedBodies(incoming(), "/api", kUploadLimit);
    server_ = std::make_unique<::dagamora::http::Server>(
        server_options, http::MakeApiHandler(*services_, std::move(options)));
    // Port 0 lets the system pick a free port; Call and the other helpers read it back through
    // port().
    ASSERT_TRUE(server_->Listen("127.0.0.1", 0).ok());
    server_->Start();

    std::ifstream file(root_ + "/" + kInitialPasswordsFile);
    std::string line, password;
    while (std::getline(file, line)) {
      // 12 is the length of the prefix "superadmin: ", so the rest of the line is the password. If
      // several lines match, the last one wins.
      if (line.rfind("superadmin: ", 0) == 0) password = line.substr(12);
    }
    // The platform account signs in under the store ID superadmin; an empty token here means the
    // fixture cannot be used.
    platform_ = SignIn("superadmin", "superadmin", password);
    ASSERT_FALSE(platform_.empty());
  }
  void TearDown() override {
    // Stops the server, then removes every folder the test used, uploads and stored downloads
    // included.
    if (server_) server_->Stop();
    fs::remove_all(root_);
  }

  std::string storage() const { return root_ + "/storage"; }
  std::string incoming() const { return root_ + "/incoming"; }
  std::string downloads() const { return storage() + "/downloads"; }

  Reply Call(const std::string& method, const std::string& path, const Json& body = nullptr,
             const std::string& token = "") {
    // A null body means no body and no Content-Type; any other body is sent as its JSON text.
    return SendTyped(server_->port(), method, "/api" + path, body.is_null() ? "" : body.dump(),
                     token, "application/json");
  }
  Reply Upload(const std::string& path, const std::vector<Part>& parts, const std::string& token) {
    return SendTyped(server_->port(), "POST", "/api" + path, Form(parts), token,
                     "multipart/form-data; boundary=xYzBoundary");
  }
  Reply Get(const std::string& target) {
    // The target is used as given, without /api, so storage URLs reach the fallback.
    return SendTyped(server_->port(), "GET", target, "", "", "");
  }

  std::string SignIn(const std::string& store, const std::string& username,
                     const std::string& password) {
    Reply reply = Call("POST", "/login",
                       {{"store_id", store}, {"username", username}, {"password", password}});
    // Any status other than 200 gives an empty token, which callers assert against.
    return reply.status == 200 ? reply.json().value("access_token", "") : "";
  }
  // Checks the expected status, 201 unless told otherwise, and returns the parsed answer either
  // way so that refusals can be inspected.
  Json RegisterStore(const Json& body, int status = 201) {
    Reply reply = Call("POST", "/superadmin/tenants", body, platform_);
    EXPECT_EQ(reply.status, status) << body.dump() << " " << reply.body;
    return reply.json();
  }
  Json Stores() { return Call("GET", "/superadmin/tenants", nullptr, platform_).json(); }

  std::string root_;
  std::string platform_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<::dagamora::http::Server> server_;
};

// Every console call, by every kind of caller: only the platform account gets through.
TEST_P(SuperadminTest, EveryCallIsThePlatformAccountsOnly) {
  Json store = RegisterStore({{"name", "Toko Satu"},
                              {"slug", "toko-satu"},
                              {"admin_username", "admin"},
                              {"admin_password", "rahasia1"}});
  // The store's administrator creates a cashier, so that both store roles can be tried against the
  // console.
  std::string admin = SignIn("toko-satu", "admin", "rahasia1");
  ASSERT_EQ(Call("POST", "/users",
                 {{"username", "kasir"}, {"password", "kasir123"}, {"role", "kasir"}}, admin)
                .status,
            201);
  std::string cashier = SignIn("toko-satu", "kasir", "kasir123");
  ASSERT_FALSE(cashier.empty());
  const std::string id = std::to_string(store.value("id", 0));

  struct Route {
    std::string method, path;
  };
  // Three store routes, four verbs on each of four content kinds, four download routes and the
  // toggle make 24 routes. Each route is called by all 5 callers below.
  std::vector<Route> routes = {{"GET", "/superadmin/tenants"},
                               {"POST", "/superadmin/tenants"},
                               {"PUT", "/superadmin/tenants/" + id + "/subscription"}};
  for (const char* kind : {"pages", "posts", "affiliate-links", "devices"}) {
    std::string base = std::string("/superadmin/cms/") + kind;
    routes.push_back({"GET", base});
    routes.push_back({"POST", base});
    routes.push_back({"PUT", base + "/1"});
    routes.push_back({"DELETE", base + "/1"});
  }
  routes.push_back({"GET", "/superadmin/cms/downloads"});
  routes.push_back({"POST", "/superadmin/cms/downloads"});
  routes.push_back({"POST", "/superadmin/cms/downloads/1"});
  routes.push_back({"DELETE", "/superadmin/cms/downloads/1"});
  // Last: the platform's own call switches the store off, ending its tokens.
  routes.push_back({"POST", "/superadmin/tenants/" + id + "/toggle"});

  struct Caller {
    const char* name;
    std::string token;
    int status;  // 0: anything but 401 and 403
  };
  // The platform account comes last, so on the toggle route every refusal is checked while the
  // store is still on. Once the store is off, its tokens would answer 401 instead of 403.
  const std::vector<Caller> callers = {{"no token", "", 401},
                                       {"a token no longer known", "abc", 401},
                                       {"a cashier", cashier, 403},
                                       {"a store's administrator", admin, 403},
                                       {"the platform account", platform_, 0}};
  for (const Route& route : routes) {
    for (const Caller& caller : callers) {
      // An empty object: nothing is created by a refused call, and the
      // platform's own call fails on the missing fields at most.
      Reply reply =
          Call(route.method, route.path,
               route.method == "GET" || route.method == "DELETE" ? Json(nullptr) : Json::object(),
               caller.token);
      // A nonzero status is the exact answer expected. Zero only rules out the two refusals,
      // because the platform's empty bodies may still fail validation.
      if (caller.status) {
        EXPECT_EQ(reply.status, caller.status)
            << route.method << " " << route.path << " by " << caller.name;
      } else {
        EXPECT_NE(reply.status, 401) << route.method << " " << route.path;
        EXPECT_NE(reply.status, 403) << route.method << " " << route.path;
      }
      // Every error answer, whether a refusal or a validation failure, must carry a message.
      if (reply.status >= 400) {
        EXPECT_FALSE(reply.Message().empty()) << route.method << " " << route.path;
      }
    }
  }
  // The store was never switched by a refused toggle; the platform's one did.
  EXPECT_EQ(Stores()[0].value("is_active", true), false);
  // None of the 120 calls may leave a streamed body behind in incoming.
  EXPECT_EQ(FilesIn(incoming()), 0u);
}

TEST_P(SuperadminTest, RegistersChangesAndSwitchesStores) {
  // slug holds the expected slug for a 201 and the expected message for a refusal.
  struct Case {
    const char* name;
    Json body;
    int status;
    std::string slug;  // made or kept; or the refusal's message
  };
  auto body = [](const std::string& name, std::optional<std::string> slug,
                 const std::string& password = "rahasia1") {
    Json json = {{"name", name}, {"admin_username", "admin"}, {"admin_password", password}};
    if (slug) json["slug"] = *slug;
    return json;
  };
  // The cases run in order and depend on each other. The second name differs from the first only
  // in spacing and a '!', so it maps to the first slug and gets -2. "Superadmin" maps to the
  // platform's own slug and also gets -2. "A" falls below the 3-character minimum and is padded to
  // toko-a. A given slug is lower-cased. toko-lain is free for the sixth case and taken by the
  // eighth.
  const std::vector<Case> cases = {
      {"slug made from the name", body("Warung Makan Sari", std::nullopt), 201,
       "warung-makan-sari"},
      {"same name: next free slug", body("Warung  Makan Sari!", std::nullopt), 201,
       "warung-makan-sari-2"},
      {"empty slug: made", body("Kopi Ku", ""), 201, "kopi-ku"},
      {"the platform's slug made: skipped", body("Superadmin", std::nullopt), 201, "superadmin-2"},
      {"short name padded", body("A", std::nullopt), 201, "toko-a"},
      {"slug given", body("Toko Lain", "toko-lain"), 201, "toko-lain"},
      {"slug given upper-case", body("Toko Besar", "Toko-Besar"), 201, "toko-besar"},
      {"slug taken", body("Toko Lain 2", "toko-lain"), 409, "ID toko sudah dipakai"},
      {"the platform's slug given", body("Platform", "superadmin"), 409, "ID toko sudah dipakai"},
      {"slug with a slash", body("Toko X", "toko/x"), 422,
       "ID toko 3-40 karakter: huruf kecil, angka dan tanda hubung (-)"},
      {"password of 5", body("Toko Pendek", std::nullopt, "12345"), 422,
       "Password minimal 6 karakter"},
      {"no name", body("  ", std::nullopt), 422, "Nama toko wajib diisi"},
  };
  size_t created = 0;
  for (const Case& c : cases) {
    Json answer = RegisterStore(c.body, c.status);
    if (c.status == 201) {
      ++created;
      EXPECT_EQ(answer.value("slug", ""), c.slug) << c.name;
      // A new store holds exactly its administrator and is switched on, and that administrator can
      // sign in at once.
      EXPECT_EQ(answer.value("user_count", 0), 1) << c.name;
      EXPECT_EQ(answer.value("is_active", false), true) << c.name;
      EXPECT_FALSE(SignIn(c.slug, "admin", "rahasia1").empty()) << c.name;
    } else {
      EXPECT_EQ(answer.value("message", ""), c.slug) << c.name;
    }
  }
  Json stores = Stores();
  // The list holds only the stores made here, not the platform's own, and begins with the first
  // store registered.
  ASSERT_EQ(stores.size(), created);
  EXPECT_EQ(stores[0].value("name", ""), "Warung Makan Sari");
  // Only the length of the creation-time text is pinned here: 25 characters.
  EXPECT_EQ(stores[0].value("created_at", "").size(), 25u) << stores[0].dump();

  // Details change; the store ID stays.
  const int64_t id = stores[0].value("id", int64_t{0});
  const std::string path = "/superadmin/tenants/" + std::to_string(id);
  // The slug in the body is ignored by this update: name, address and phone change, while the slug
  // stays as it was made.
  Reply edited = Call(
      "PUT", path + "/subscription",
      {{"name", "Warung Sari"}, {"address", "Jl. Melati 2"}, {"phone", "0813"}, {"slug", "lain"}},
      platform_);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json().value("name", ""), "Warung Sari");
  EXPECT_EQ(edited.json().value("address", ""), "Jl. Melati 2");
  EXPECT_EQ(edited.json().value("phone", ""), "0813");
  EXPECT_EQ(edited.json().value("slug", ""), "warung-makan-sari");
  // An empty name is refused, and an unknown store ID answers 404 on both the update and the
  // toggle.
  EXPECT_EQ(Call("PUT", path + "/subscription", {{"name", ""}}, platform_).status, 422);
  EXPECT_EQ(Call("PUT", "/superadmin/tenants/9999/subscription", {{"name", "X"}}, platform_).status,
            404);
  EXPECT_EQ(Call("POST", "/superadmin/tenants/9999/toggle", nullptr, platform_).status, 404);

  // Off: the signed-in token answers 401 at once and sign-in is refused.
  std::string admin = SignIn("warung-makan-sari", "admin", "rahasia1");
  ASSERT_EQ(Call("GET", "/tenant/info", nullptr, admin).status, 200);
  // Switching the store off also ends the token the administrator already holds, not only new
  // sign-ins.
  Reply off = Call("POST", path + "/toggle", nullptr, platform_);
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.json().value("is_active", true), false);
  EXPECT_EQ(Call("GET", "/tenant/info", nullptr, admin).status, 401);
  Reply refused =
      Call("POST", "/login",
           {{"store_id", "warung-makan-sari"}, {"username", "admin"}, {"password", "rahasia1"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.Message(), "Toko ini sedang dinonaktifkan. Hubungi admin platform.");
  // Other stores go on.
  EXPECT_FALSE(SignIn("kopi-ku", "admin", "rahasia1").empty());

  // On again: signing in works; the token of before stays ended.
  Reply on = Call("POST", path + "/toggle", nullptr, platform_);
  // The toggle flips the flag back. A fresh sign-in works, but the token ended while the store was
  // off stays refused, and the store still has its one user.
  EXPECT_EQ(on.json().value("is_active", false), true);
  std::string again = SignIn("warung-makan-sari", "admin", "rahasia1");
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Call("GET", "/tenant/info", nullptr, again).status, 200);
  EXPECT_EQ(Call("GET", "/tenant/info", nullptr, admin).status, 401);
  EXPECT_EQ(Stores()[0].value("user_count", 0), 1);
}

TEST_P(SuperadminTest, ContentKindsRoundTrip) {
  const std::string cms = "/superadmin/cms";
  // Affiliate links first: posts and devices point to them.
  Reply shopee = Call("POST", cms + "/affiliate-links",
                      {{"title", "Printer 58"},
                       {"url", "https://shopee.example/p/1"},
                       {"platform", "shopee"},
                       {"product_name", "Printer Thermal"},
                       {"image", "https://img.example/1.png"},
                       {"price", 350000},
                       {"is_active", true}},
                      platform_);
  ASSERT_EQ(shopee.status, 201) << shopee.body;
  // Prices come back as JSON numbers, and a fraction such as 125000.5 is accepted. The update
  // below sets 0, which is allowed, while -1 is refused later.
  EXPECT_EQ(shopee.json().value("price", 0.0), 350000.0);
  Reply tokped =
      Call("POST", cms + "/affiliate-links",
           {{"title", "Scanner"}, {"platform", "tokopedia"}, {"price", 125000.5}}, platform_);
  ASSERT_EQ(tokped.status, 201);
  // a1 and a2 are the two links' IDs, used by the posts and devices below; a2 is renamed Scanner
  // 2D here.
  const int64_t a1 = shopee.json().value("id", int64_t{0});
  const int64_t a2 = tokped.json().value("id", int64_t{0});
  Reply relinked =
      Call("PUT", cms + "/affiliate-links/" + std::to_string(a2),
           {{"title", "Scanner 2D"}, {"platform", "tokopedia"}, {"price", 0}, {"is_active", false}},
           platform_);
  EXPECT_EQ(relinked.json().value("title", ""), "Scanner 2D");
  EXPECT_EQ(relinked.json().value("is_active", true), false);

  // Pages: sections by their order, json entries kept as their text; texts as given.
  Json page = {
      {"title", "Beranda <b>"},
      {"slug", "home"},
      {"meta_title", "Dagamora"},
      {"meta_description", "Kasir"},
      {"is_active", true},
      {"sections",
       {{{"name", "fitur"},
         {"order", 2},
         {"is_active", false},
         {"contents", {{{"type", "json"}, {"key", "items"}, {"value", "[1, {\"a\": 2}]"}}}}},
        {{"name", "hero"},
         {"order", 1},
         {"is_active", true},
         {"contents",
          {{{"type", "text"}, {"key", "title"}, {"value", "<script>x</script>"}},
           {{"type", "button"}, {"key", "cta"}, {"value", "Coba"}},
           {{"type", "json"}, {"key", "obj"}, {"value", {{"k", 1}}}}}}}}}};
  // The page is sent with fitur before hero, and the answer orders sections by their order field.
  // A text value comes back unescaped, exactly as sent. A json value given as a string keeps its
  // exact text, while one given as an object comes back as its compact dump.
  Reply created = Call("POST", cms + "/pages", page, platform_);
  ASSERT_EQ(created.status, 201) << created.body;
  Json sections = created.json()["sections"];
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].value("name", ""), "hero");
  EXPECT_EQ(sections[1].value("name", ""), "fitur");
  EXPECT_EQ(sections[1].value("is_active", true), false);
  EXPECT_EQ(sections[0]["contents"][0].value("value", ""), "<script>x</script>");
  EXPECT_EQ(sections[0]["contents"][2].value("value", ""), "{\"k\":1}");
  EXPECT_EQ(sections[1]["contents"][0].value("value", ""), "[1, {\"a\": 2}]");
  EXPECT_EQ(created.json().value("title", ""), "Beranda <b>");
  const int64_t page_id = created.json().value("id", int64_t{0});

  struct Refusal {
    const char* name;
    std::string method, path;
    Json body;
    int status;
    std::string message;
  };
  // The edited indexes follow the request's order, not the answer's: sections[1] is hero and
  // sections[0] is fitur, which is why the messages name those sections. bad_json and bad_type
  // change the slug so that a slug conflict cannot answer first; same_slug keeps home and changes
  // only the title.
  Json bad_json = page;
  bad_json["slug"] = "lain";
  bad_json["sections"][1]["contents"][0]["type"] = "json";
  bad_json["sections"][1]["contents"][0]["value"] = "{oops";
  Json same_slug = page;
  same_slug["title"] = "Lain";
  Json bad_type = page;
  bad_type["slug"] = "lain";
  bad_type["sections"][0]["contents"][0]["type"] = "video";
  const std::vector<Refusal> refusals = {
      {"json entry that is not JSON", "POST", cms + "/pages", bad_json, 422,
       "Konten JSON tidak sah di section \"hero\", key \"title\""},
      {"unknown entry type", "POST", cms + "/pages", bad_type, 422,
       "Tipe konten tidak dikenal di section \"fitur\", key \"items\": video"},
      {"page slug taken", "POST", cms + "/pages", same_slug, 409, "Slug sudah dipakai"},
      {"page without title", "POST", cms + "/pages", {{"slug", "x"}}, 422, "Title wajib diisi"},
      {"page slug with a slash",
       "POST",
       cms + "/pages",
       {{"title", "X"}, {"slug", "../x"}},
       422,
       "Slug wajib diisi: huruf kecil, angka, - atau _ (maks. 100)"},
      {"unknown page",
       "PUT",
       cms + "/pages/9999",
       {{"title", "X"}, {"slug", "x"}},
       404,
       "Page tidak ditemukan"},
      {"post with an unknown affiliate",
       "POST",
       cms + "/posts",
       {{"title", "P"}, {"slug", "p"}, {"affiliate_ids", {a1, 9999}}},
       404,
       "Affiliate link tidak ditemukan: 9999"},
      {"post with a bad date",
       "POST",
       cms + "/posts",
       {{"title", "P"}, {"slug", "p"}, {"published_at", "31-01-2025 09:30"}},
       422,
       "Published At harus berupa tanggal dan jam (YYYY-MM-DD HH:MM)"},
      {"post with an unknown status",
       "POST",
       cms + "/posts",
       {{"title", "P"}, {"slug", "p"}, {"status", "hidden"}},
       422,
       "Status harus draft atau published"},
      {"device without name",
       "POST",
       cms + "/devices",
       {{"type", "printer"}},
       422,
       "Name wajib diisi"},
      {"affiliate price below 0",
       "POST",
       cms + "/affiliate-links",
       {{"title", "X"}, {"price", -1}},
       422,
       "Price tidak boleh negatif"},
  };
  for (const Refusal& r : refusals) {
    Reply reply = Call(r.method, r.path, r.body, platform_);
    EXPECT_EQ(reply.status, r.status) << r.name << " " << reply.body;
    EXPECT_EQ(reply.Message(), r.message) << r.name;
  }
  // The refusals stored nothing: there is still one page and no posts.
  EXPECT_EQ(Call("GET", cms + "/pages", nullptr, platform_).json().size(), 1u);
  EXPECT_EQ(Call("GET", cms + "/posts", nullptr, platform_).json().size(), 0u);

  // Posts: published_at as the form sends it, and back the same minute.
  Reply post = Call("POST", cms + "/posts",
                    {{"title", "Memilih Printer"},
                     {"slug", "memilih-printer"},
                     {"content", "<p>Isi</p>"},
                     {"excerpt", "Ringkas"},
                     {"status", "published"},
                     {"published_at", "2025-01-31 09:30"},
                     {"affiliate_ids", {a2, a1, a2}}},
                    platform_);
  // The form's space-separated minute comes back as an ISO date-time with seconds. The repeated a2
  // is dropped and the first-seen order kept, so the first linked affiliate is Scanner 2D.
  ASSERT_EQ(post.status, 201) << post.body;
  EXPECT_EQ(post.json().value("published_at", ""), "2025-01-31T09:30:00");
  EXPECT_EQ(post.json()["affiliate_ids"], Json({a2, a1}));
  ASSERT_EQ(post.json()["affiliates"].size(), 2u);
  EXPECT_EQ(post.json()["affiliates"][0].value("title", ""), "Scanner 2D");
  const std::string post_path = cms + "/posts/" + std::to_string(post.json().value("id", 0));
  Json again = post.json();
  // The first 16 characters keep the date, hour and minute. The next line turns the T at index 10
  // back into a space, as the form sends it, and the time must survive the round trip unchanged.
  again["published_at"] = again.value("published_at", "").substr(0, 16);  // as the form keeps it
  again["published_at"] = again.value("published_at", "").replace(10, 1, " ");
  Reply resaved = Call("PUT", post_path, again, platform_);
  EXPECT_EQ(resaved.json().value("published_at", ""), "2025-01-31T09:30:00");
  // A null published_at clears the time, and the link list is replaced by a1 alone.
  again["published_at"] = nullptr;
  again["affiliate_ids"] = Json::array({a1});
  Reply cleared = Call("PUT", post_path, again, platform_);
  EXPECT_TRUE(cleared.json()["published_at"].is_null()) << cleared.body;
  EXPECT_EQ(cleared.json()["affiliates"].size(), 1u);

  // Devices with their links; deleting a link takes it off them.
  Reply device = Call("POST", cms + "/devices",
                      {{"name", "Epson TM"},
                       {"type", "printer"},
                       {"brand", "Epson"},
                       {"description", "58 mm"},
                       {"affiliate_ids", {a1}}},
                      platform_);
  ASSERT_EQ(device.status, 201) << device.body;
  EXPECT_EQ(device.json()["affiliates"][0].value("id", 0), a1);
  // Deleting a1 takes it off both the device and the post, which by now links only a1.
  EXPECT_EQ(
      Call("DELETE", cms + "/affiliate-links/" + std::to_string(a1), nullptr, platform_).status,
      200);
  EXPECT_EQ(Call("GET", cms + "/devices", nullptr, platform_).json()[0]["affiliates"].size(), 0u);
  EXPECT_EQ(Call("GET", cms + "/posts", nullptr, platform_).json()[0]["affiliates"].size(), 0u);

  // Deleting each kind; a second delete finds nothing.
  for (const std::string& path : {cms + "/pages/" + std::to_string(page_id), post_path,
                                  cms + "/devices/" + std::to_string(device.json().value("id", 0)),
                                  cms + "/affiliate-links/" + std::to_string(a2)}) {
    EXPECT_EQ(Call("DELETE", path, nullptr, platform_).status, 200) << path;
    EXPECT_EQ(Call("DELETE", path, nullptr, platform_).status, 404) << path;
  }
  for (const char* kind : {"pages", "posts", "devices", "affiliate-links"}) {
    EXPECT_EQ(Call("GET", cms + "/" + kind, nullptr, platform_).json(), Json::array()) << kind;
  }
}

TEST_P(SuperadminTest, DownloadsAreStreamedServedReplacedAndRemoved) {
  const std::string path = "/superadmin/cms/downloads";
  // The form's text fields; index 1 is the slug, which the refusals below empty or break.
  auto texts = [](const std::string& version) {
    return std::vector<Part>{{"name", "Dagamora Desktop"}, {"slug", "dagamora-win-x64"},
                             {"platform", "Windows"},      {"version", version},
                             {"description", ""},          {"is_active", "1"}};
  };
  // Adds the file part, named file, with the given bytes and filename.
  auto with_file = [&](std::vector<Part> parts, std::string bytes, std::string name) {
    parts.push_back({"file", std::move(bytes), std::move(name)});
    return parts;
  };

  // Refused uploads leave nothing behind.
  struct Refusal {
    const char* name;
    std::vector<Part> parts;
    int status;
    std::string message;
  };
  std::vector<Part> nameless = texts("1.0.0");
  nameless[1].body = "";
  // In the first case the file alone is kUploadLimit + 1 bytes, so the streamed body is cut off
  // and 413 is answered. The other three are complete forms refused by validation.
  const std::vector<Refusal> refusals = {
      {"over the size limit",
       with_file(texts("1.0.0"), std::string(kUploadLimit + 1, 'x'), "a.exe"), 413,
       "Ukuran permintaan melebihi batas"},
      {"no file", texts("1.0.0"), 422, "Anda harus memilih file untuk diunggah"},
      {"no slug", with_file(nameless, "MZ", "a.exe"), 422, "Nama dan Slug wajib diisi"},
      {"slug that leaves the folder",
       [&] {
         auto parts = with_file(texts("1.0.0"), "MZ", "a.exe");
         parts[1].body = "../../etc";
         return parts;
       }(),
       422, "Slug wajib diisi: huruf kecil, angka, - atau _ (maks. 100)"},
  };
  for (const Refusal& r : refusals) {
    Reply reply = Upload(path, r.parts, platform_);
    EXPECT_EQ(reply.status, r.status) << r.name << " " << reply.body;
    EXPECT_EQ(reply.Message(), r.message) << r.name;
    // Neither the streamed temporary body nor a stored file may outlast a refused upload.
    EXPECT_EQ(FilesIn(incoming()), 0u) << r.name;
    EXPECT_EQ(FilesIn(downloads()), 0u) << r.name;
  }
  Reply not_form = Call("POST", path, {{"name", "x"}}, platform_);
  // A JSON body where a form is expected answers 400, not a validation error.
  EXPECT_EQ(not_form.status, 400);

  // A file named to climb out of the folder is stored under the service's name.
  const std::string first = Binary(kUploadLimit - 4096, 1);
  Reply created = Upload(path, with_file(texts("1.0.0"), first, "../../../evil.EXE"), platform_);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string url = created.json().value("download_url", "");
  // The stored name starts from the slug and keeps the extension, lower-cased. No part of the sent
  // filename's path survives, and nothing is written at root_/evil.EXE.
  EXPECT_TRUE(url.starts_with("/storage/downloads/dagamora-win-x64-")) << url;
  EXPECT_TRUE(url.ends_with(".exe")) << url;
  EXPECT_EQ(url.find(".."), std::string::npos) << url;
  EXPECT_EQ(created.json().value("file_size", 0u), first.size());
  EXPECT_EQ(FilesIn(downloads()), 1u);
  EXPECT_FALSE(fs::exists(root_ + "/evil.EXE"));
  Reply fetched = Get(url);
  ASSERT_EQ(fetched.status, 200);
  // The served bytes must equal the sent ones exactly, boundary-like runs included. The download
  // is offered as an attachment named after the URL's last segment.
  EXPECT_TRUE(fetched.body == first) << "served bytes differ";
  EXPECT_NE(fetched.head.find("Content-Type: application/octet-stream"), std::string::npos);
  EXPECT_NE(fetched.head.find("Content-Disposition: attachment; filename=\"" +
                              url.substr(url.rfind('/') + 1) + "\""),
            std::string::npos)
      << fetched.head;

  // The slug is unique; the refused upload leaves no file.
  EXPECT_EQ(Upload(path, with_file(texts("1.0.0"), "MZ", "b.exe"), platform_).status, 409);
  // Another upload with the taken slug answers 409, and the folder still holds only the first
  // file.
  EXPECT_EQ(FilesIn(downloads()), 1u);

  // Texts only: the file stays.
  const std::string one = path + "/" + std::to_string(created.json().value("id", 0));
  // Posting texts without a file to the item's own path updates the item and keeps the same file
  // and URL.
  Reply renamed = Upload(one, texts("1.0.1"), platform_);
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.json().value("version", ""), "1.0.1");
  EXPECT_EQ(renamed.json().value("download_url", ""), url);

  // A new file replaces the old one, which is removed.
  const std::string second = Binary(200'000, 2);
  // A new file gets a new name with the new extension. The old URL then answers 404, and the
  // folder still holds exactly one file.
  Reply replaced = Upload(one, with_file(texts("1.0.2"), second, "setup.zip"), platform_);
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  const std::string new_url = replaced.json().value("download_url", "");
  EXPECT_NE(new_url, url);
  EXPECT_TRUE(new_url.ends_with(".zip")) << new_url;
  EXPECT_EQ(Get(url).status, 404);
  EXPECT_TRUE(Get(new_url).body == second);
  EXPECT_EQ(FilesIn(downloads()), 1u);
  Json listed = Call("GET", path, nullptr, platform_).json();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].value("download_url", ""), new_url);
  EXPECT_EQ(listed[0].value("is_active", false), true);

  // Deleting the item removes its file as well, and a later Get of its URL answers 404.
  EXPECT_EQ(Call("DELETE", one, nullptr, platform_).status, 200);
  EXPECT_EQ(FilesIn(downloads()), 0u);
  EXPECT_EQ(Get(new_url).status, 404);
  EXPECT_EQ(FilesIn(incoming()), 0u);
}

// Runs each test above once on every database engine.
INSTANTIATE_ON_BOTH_ENGINES(SuperadminTest);

}  // namespace
}  // namespace dagamora::cloud::testing
