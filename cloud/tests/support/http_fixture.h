// The cloud's HTTP interface on a loopback port over a fresh database of
// each engine, with helpers that register stores, sign in and send JSON or
// multipart requests, for the tests that speak HTTP to the service.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/http/server.h"
#include "cloud/http/routes.h"
#include "cloud/services/services.h"
#include "cloud/tests/support/test_database.h"

namespace dagamora::cloud::testing {

using Json = nlohmann::json;

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  Json json() const { return Json::parse(body, nullptr, /*allow_exceptions=*/false); }
  std::string Message() const { return json().is_object() ? json().value("message", "") : ""; }
  bool HasHeader(const std::string& line) const { return head.find(line) != std::string::npos; }
};

// One request on a fresh connection (Connection: close), read to the end.
Reply Send(int port, const std::string& method, const std::string& target, const std::string& body,
           const std::string& token = "", const std::string& extra_headers = "");

// A count text of only Rp 100.000 notes.
std::string Denoms(int64_t hundred_thousands);

class HttpTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    services_ = std::make_unique<Services>(db());
    http::ApiOptions options;
    options.trusted_origins = http::DefaultTrustedOrigins();
    storage_dir_ = ::testing::TempDir() + "http_test_storage_" + std::to_string(::getpid());
    std::filesystem::remove_all(storage_dir_);
    std::filesystem::create_directories(storage_dir_);
    options.storage_dir = storage_dir_;
    ::dagamora::http::Options server_options;
    server_options.max_body_bytes = 2 * 1024 * 1024;
    server_options.error_answer = http::ServerRefusal;
    server_ = std::make_unique<::dagamora::http::Server>(
        server_options, http::MakeApiHandler(*services_, std::move(options)));
    ASSERT_TRUE(server_->Listen("127.0.0.1", 0).ok());
    server_->Start();
  }
  void TearDown() override {
    if (server_) server_->Stop();
    std::filesystem::remove_all(storage_dir_);
  }

  Reply Call(const std::string& method, const std::string& path, const Json& body = nullptr,
             const std::string& token = "", const std::string& headers = "") {
    return Send(server_->port(), method, "/api" + path, body.is_null() ? "" : body.dump(), token,
                headers);
  }

  // Registers a store; answers the administrator's token.
  std::string Register(const std::string& slug) {
    Reply reply = Call("POST", "/register",
                       {{"store_name", "Toko " + slug},
                        {"store_slug", slug},
                        {"username", "admin"},
                        {"password", "rahasia1"}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("access_token", "");
  }
  // A store with its setup done, vault capital and a product: the admin token.
  std::string ReadyStore(const std::string& slug, int64_t* product_id) {
    std::string admin = Register(slug);
    EXPECT_EQ(Call("POST", "/settings/setup",
                   {{"store_name", "Toko " + slug},
                    {"store_address", "Jl. Mawar 1"},
                    {"store_phone", "0812"},
                    {"tax_rate", 11}},
                   admin)
                  .status,
              200);
    EXPECT_EQ(Call("POST", "/vault/deposit", {{"amount", 1000000}, {"description", "Modal"}}, admin)
                  .status,
              201);
    Reply product = Call("POST", "/products",
                         {{"name", "Teh Botol"},
                          {"barcode", "8991234567890"},
                          {"cost_price", 3000},
                          {"selling_price", 3500.5},
                          {"shelf_stock", 10},
                          {"warehouse_stock", 5}},
                         admin);
    EXPECT_EQ(product.status, 201) << product.body;
    *product_id = product.json().value("id", int64_t{0});
    return admin;
  }
  std::string Cashier(const std::string& admin, const std::string& slug) {
    EXPECT_EQ(Call("POST", "/users",
                   {{"username", "kasir"}, {"password", "kasir123"}, {"role", "kasir"}}, admin)
                  .status,
              201);
    Reply login = Call("POST", "/login",
                       {{"username", "kasir"}, {"password", "kasir123"}, {"store_id", slug}});
    EXPECT_EQ(login.status, 200) << login.body;
    return login.json().value("access_token", "");
  }
  // A cashier of the store with an open shift (Rp 100.000 from the vault).
  std::string SellingCashier(const std::string& admin, const std::string& slug) {
    std::string cashier = Cashier(admin, slug);
    Reply open = Call("POST", "/sessions/open",
                      {{"start_amount", 100000}, {"start_denoms", Denoms(1)}}, cashier);
    EXPECT_EQ(open.status, 201) << open.body;
    return cashier;
  }
  static Json Sale(int64_t product_id, int64_t quantity) {
    double total = 3500.5 * quantity;
    return {{"user_id", 999},
            {"total_amount", total},
            {"tax_amount", 0},
            {"discount", 0},
            {"final_amount", total},
            {"payment_method", "Cash"},
            {"amount_paid", total},
            {"change_amount", 0},
            {"items",
             {{{"product_id", product_id},
               {"product_name", "x"},
               {"quantity", quantity},
               {"price", 3500.5},
               {"discount", 0},
               {"total", total}}}}};
  }

  struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string body;
  };
  Reply PostForm(const std::string& path, const std::vector<Part>& parts,
                 const std::string& token) {
    std::string body;
    for (const Part& part : parts) {
      body += "--b0undary\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
      if (part.filename) body += "; filename=\"" + *part.filename + "\"\r\nContent-Type: image/png";
      body += "\r\n\r\n" + part.body + "\r\n";
    }
    body += "--b0undary--\r\n";
    return Send(server_->port(), "POST", "/api" + path, body, token,
                "Content-Type: multipart/form-data; boundary=b0undary\r\n");
  }

  std::string storage_dir_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<::dagamora::http::Server> server_;
};

}  // namespace dagamora::cloud::testing
