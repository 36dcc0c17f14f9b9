#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "backend/repository/setting_repository.h"
#include "backend/services/setting_service.h"
#include "tests/support/first_start.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

class SettingServiceTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::shared_ptr<Database> db_ = *testing::FirstStart(dir_.path());
  SettingRepository repository_{db_};
  SettingService service_{repository_};
};

bool IsAlphanumeric(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
}

TEST_F(SettingServiceTest, FirstReadCreatesOneLastingToken) {
  Result<Setting> first = service_.GetSettings();
  ASSERT_TRUE(first.ok()) << first.status().message();
  EXPECT_EQ(first->bridge_token.size(), 16u);
  EXPECT_TRUE(IsAlphanumeric(first->bridge_token));
  EXPECT_EQ(first->store_name, "Belvanta Store");
  EXPECT_TRUE(first->print_session_slip);
  EXPECT_EQ(service_.GetSettings()->bridge_token, first->bridge_token);
}

TEST_F(SettingServiceTest, ConcurrentFirstReadsAgreeOnOneToken) {
  std::vector<std::string> tokens(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < tokens.size(); ++i) {
    threads.emplace_back([&, i] { tokens[i] = service_.GetSettings()->bridge_token; });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), 1u);
  EXPECT_EQ(repository_.Get()->bridge_token, tokens[0]);
}

TEST_F(SettingServiceTest, UpdateAppliesDefaultsAndAddressesTheRowById) {
  Setting s = *service_.GetSettings();
  std::string old_token = s.bridge_token;
  s.bridge_port = 0;
  s.allowed_origins = "";
  s.print_session_slip = false;
  s.store_name = "Toko Baru";
  ASSERT_TRUE(service_.UpdateSettings(s).ok());
  Setting stored = *repository_.Get();
  EXPECT_EQ(stored.bridge_port, 12348);
  EXPECT_EQ(stored.allowed_origins, "*");
  EXPECT_FALSE(stored.print_session_slip);
  EXPECT_EQ(stored.store_name, "Toko Baru");
  int64_t raw_slip = -1;
  db_->QueryRow(nullptr, "SELECT print_session_slip FROM settings", {},
                [&](Row& r) { raw_slip = r.Int(0); });
  EXPECT_EQ(raw_slip, 0);

  Setting other = stored;
  other.id = stored.id + 5;
  other.store_name = "Tidak Ada";
  EXPECT_TRUE(service_.UpdateSettings(other).ok());
  EXPECT_EQ(repository_.Get()->store_name, "Toko Baru");

  stored.bridge_token = "";
  ASSERT_TRUE(service_.UpdateSettings(stored).ok());
  std::string renewed = service_.GetSettings()->bridge_token;
  EXPECT_EQ(renewed.size(), 16u);
  EXPECT_NE(renewed, old_token);
}

TEST_F(SettingServiceTest, BadStoredValuesFailTheRead) {
  ASSERT_TRUE(db_->Exec(nullptr, "UPDATE settings SET print_session_slip = 2").ok());
  EXPECT_FALSE(service_.GetSettings().ok());
  ASSERT_TRUE(db_->Exec(nullptr, "DELETE FROM settings").ok());
  EXPECT_TRUE(IsNoRows(service_.GetSettings().status()));
}

}  // namespace
}  // namespace dagamora
