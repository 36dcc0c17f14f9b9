// The store's bound methods as the page reaches them: by name, JSON in and out.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/api/api.h"
#include "tests/support/page_call.h"
#include "tests/support/store_fixture.h"

namespace dagamora {
namespace {

using testing::kAdmin;
using testing::kKasir;

class StoreApiTest : public ::testing::Test {
 protected:
  StoreApiTest() {
    services_.order_service = &store_.orders_service;
    services_.vault_service = &store_.vault;
    services_.session_service = &store_.sessions;
    api_ = std::make_unique<API>(services_);
    api_->Register(registry_);
  }

  // The page's view of a call: resolved JSON text or rejection text.
  std::string Call(const std::string& name, const std::string& args) {
    return testing::PageCall(registry_, "api.API." + name, args);
  }
  Json CallJson(const std::string& name, const std::string& args) {
    std::string text = Call(name, args);
    EXPECT_EQ(text.rfind("rejected", 0), std::string::npos) << name << ": " << text;
    return Json::parse(text, nullptr, false);
  }

  testing::Store store_;
  ApiServices services_;
  std::unique_ptr<API> api_;
  MethodRegistry registry_;
};

constexpr const char* kSale = R"([{"user_id": 2, "total_amount": 3500, "tax_amount": 0,
    "discount": 0, "final_amount": 3500, "payment_method": "%s", "amount_paid": 5000,
    "change_amount": 1500, "items": [{"product_id": 1, "product_name": "Indomie Goreng",
    "quantity": 1, "price": 3500, "discount": 0, "total": 3500 %s}]}])";

std::string Sale(const std::string& method, const std::string& extra = "") {
  char text[1024];
  std::snprintf(text, sizeof text, kSale, method.c_str(), extra.c_str());
  return text;
}

TEST_F(StoreApiTest, ShiftAndVaultCalls) {
  EXPECT_EQ(Call("GetOpenSession", "[2]"), "null");
  EXPECT_EQ(Call("GetCashierBalance", "[2]"), "rejected: sql: no rows in result set");
  EXPECT_EQ(Call("AddCapital", R"([0, 1, "x"])"), "rejected: jumlah modal harus lebih dari 0");
  EXPECT_EQ(Call("AddCapital", R"(["1000", 1, "x"])"),
            "rejected: json: cannot unmarshal string into value of type number");
  EXPECT_EQ(Call("AddCapital", R"([300000, 1, "Setoran awal"])"), "null");

  Json vault = CallJson("GetVault", "[]");
  EXPECT_EQ(vault["id"], 1);
  EXPECT_EQ(vault["balance"], 300000.0);
  Json entries = CallJson("GetVaultTransactions", "[]");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["description"], "Setoran awal");
  EXPECT_EQ(entries[0]["username"], "admin");

  Json opened = CallJson("OpenSession", R"([2, 100000, "{\"50000\":2}"])");
  EXPECT_EQ(opened["status"], "OPEN");
  EXPECT_EQ(opened["start_denoms"], "{\"50000\":2}");
  EXPECT_EQ(Call("OpenSession", R"([2, 1, "{}"])"),
            "rejected: kasir masih memiliki sesi yang terbuka");
  ASSERT_EQ(Call("CreateOrder", Sale("Cash")), "null");

  Json open = CallJson("GetOpenSession", "[2]");
  EXPECT_EQ(open["id"], opened["id"]);
  EXPECT_EQ(open["end_amount_calculated"], 103500.0);
  EXPECT_EQ(CallJson("GetCashierBalance", "[2]"), 103500.0);

  // The page passes three arguments; only the shift id counts.
  std::string id = opened["id"].dump();
  EXPECT_EQ(Call("GetSessionSales", "[" + id + R"(, 0, ""])"), "3500.0");
  EXPECT_EQ(Call("GetSessionSales", "[" + id + R"(, 99, "x"])"), "3500.0");
  EXPECT_EQ(Call("GetSessionSales", "[" + id + "]"),
            "rejected: received 1 arguments to method 'api.API.GetSessionSales', expected 3");

  Json closed = CallJson("CloseSession", R"([2, 100000, "{}"])");
  EXPECT_EQ(closed["status"], "CLOSED");
  EXPECT_NE(closed["end_time"], "");
  EXPECT_EQ(closed["difference"], -3500.0);
  EXPECT_EQ(CallJson("GetAllSessions", "[]").size(), 1u);
  Json ledger = CallJson("GetCashierTransactions", "[]");
  ASSERT_EQ(ledger.size(), 3u);
  EXPECT_EQ(ledger[0]["type"], "SESSION_END");
  EXPECT_EQ(CallJson("GetVault", "[]")["balance"], 300000.0);
}

TEST_F(StoreApiTest, SalesAndReportCalls) {
  EXPECT_EQ(Call("GetDetailedSales", "[]"), "null");
  EXPECT_EQ(Call("GetDailyPaymentCounts", "[]"), R"({"cash":0,"non_cash":0})");

  // A line timestamp, when present, must be a time: nothing is stored otherwise.
  EXPECT_EQ(Call("CreateOrder", Sale("Cash", R"(, "created_at": "")")).rfind("rejected: json: ", 0),
            0u);
  EXPECT_EQ(store_.Count("orders"), 0);
  ASSERT_EQ(Call("CreateOrder", Sale("Cash")), "null");
  ASSERT_EQ(Call("CreateOrder", Sale("Cash", R"(, "created_at": "2025-01-31T09:15:00Z")")), "null");
  ASSERT_EQ(Call("CreateOrder", Sale("QRIS")), "null");
  EXPECT_EQ(Call("CreateOrder", R"([{"user_id": 2, "items": null}])"),
            "rejected: order must contain at least one item");

  EXPECT_EQ(Call("GetDailyPaymentCounts", "[]"), R"({"cash":2,"non_cash":1})");
  EXPECT_EQ(Call("GetDailySales", "[]"), "10500.0");
  EXPECT_EQ(Call("GetDailyCashSales", "[]"), "7000.0");
  EXPECT_EQ(Call("GetMonthlySales", "[]"), "10500.0");

  Json list = CallJson("GetDetailedSales", "[]");
  ASSERT_EQ(list.size(), 3u);
  std::vector<std::string> keys;
  for (auto& [key, value] : list[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "username", "total_amount",
                                            "tax_amount", "discount", "final_amount", "created_at",
                                            "payment_method", "items"}));
  EXPECT_EQ(list[0]["payment_method"], "QRIS");
  EXPECT_EQ(list[0]["items"][0]["product_name"], "Indomie Goreng");
  EXPECT_EQ(list[0]["items"][0]["created_at"], kZeroTime);
}

TEST_F(StoreApiTest, BackupAnswersOffUnlessTheHostHoldsAService) {
  EXPECT_EQ(Call("PerformBackup", "[]"), "rejected: backup lokal nonaktif untuk mode online");

  BackupService backup(store_.path(), store_.dir.File("backups"), 3);
  services_.backup_service = &backup;
  API with_backup(services_);
  MethodRegistry registry;
  with_backup.Register(registry);
  ASSERT_TRUE(registry.Call("api.API.PerformBackup", "[]").ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store_.dir.File("backups")),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace dagamora
