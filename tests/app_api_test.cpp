// The bound methods as the page reaches them: by name, with JSON arguments.
#include <gtest/gtest.h>

#include "app.h"
#include "backend/api/api.h"
#include "tests/support/first_start.h"
#include "tests/support/page_call.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

class ApiTest : public ::testing::Test {
 protected:
  ApiTest() {
    ApiServices services;
    services.user_service = &user_service_;
    services.setting_service = &setting_service_;
    api_ = std::make_unique<API>(services);
    api_->Register(registry_);
    app_.Register(registry_);
  }

  // The page's view of a call: resolved JSON text or rejection text.
  std::string Call(const std::string& name, const std::string& args) {
    return testing::PageCall(registry_, name, args);
  }

  testing::TempDir dir_;
  std::shared_ptr<Database> db_ = *testing::FirstStart(dir_.path());
  UserRepository users_{db_};
  SettingRepository settings_{db_};
  UserService user_service_{users_};
  SettingService setting_service_{settings_};
  std::unique_ptr<API> api_;
  App app_;
  MethodRegistry registry_;
};

TEST_F(ApiTest, PageCallsReachTheirMethods) {
  ASSERT_EQ(Call("api.API.CreateUser", R"([{"username": "sari", "password": "rahasia1",
                                           "role": "kasir", "extra": true}])"),
            "null");
  struct Case {
    const char* name;
    const char* method;
    const char* args;
    const char* expected;
  } cases[] = {
      {"greet", "main.App.Greet", R"(["Ana"])", R"("Hello Ana, It's show time!")"},
      {"login hides the password", "api.API.Login", R"(["sari", "rahasia1"])", nullptr},
      {"login error text", "api.API.Login", R"(["sari", "salah"])", "rejected: invalid password"},
      {"backup is off in this edition", "api.API.PerformBackup", "[]",
       "rejected: backup lokal nonaktif untuk mode online"},
      {"text for an integer id", "api.API.DeleteUser", R"(["3"])",
       "rejected: json: cannot unmarshal string into value of type integer"},
      {"page cannot replace the shell context", "api.API.Startup", "[null]",
       "rejected: the shell context is set by the host and cannot be sent from the page"},
      {"a name the host does not bind", "api.API.GetPaymentCounts", "[1, 2]",
       "rejected: unknown method 'api.API.GetPaymentCounts'"},
  };
  for (const auto& c : cases) {
    std::string got = Call(c.method, c.args);
    if (c.expected != nullptr) {
      EXPECT_EQ(got, c.expected) << c.name;
      continue;
    }
    Json user = Json::parse(got);
    EXPECT_EQ(user["username"], "sari") << c.name;
    EXPECT_EQ(user["password"], "") << c.name;
  }
}

TEST_F(ApiTest, UsersAndSettingsRoundTrip) {
  Json users = Json::parse(Call("api.API.GetUsers", "[]"));
  ASSERT_TRUE(users.is_array());
  for (const auto& u : users) EXPECT_EQ(u["password"], "");

  Json settings = Json::parse(Call("api.API.GetSettings", "[]"));
  EXPECT_EQ(settings["bridge_token"].get<std::string>().size(), 16u);
  settings["store_name"] = "Warung Sari";
  settings["bridge_port"] = 0;
  ASSERT_EQ(Call("api.API.UpdateSettings", Json::array({settings}).dump()), "null");
  Json stored = Json::parse(Call("api.API.GetSettings", "[]"));
  EXPECT_EQ(stored["store_name"], "Warung Sari");
  EXPECT_EQ(stored["bridge_port"], 12348);
  EXPECT_EQ(stored["bridge_token"], settings["bridge_token"]);
}

}  // namespace
}  // namespace dagamora
