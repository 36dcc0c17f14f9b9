#include <gtest/gtest.h>

#include "backend/repository/user_repository.h"
#include "backend/services/user_service.h"
#include "tests/support/first_start.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

class UserServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.CreateUser({0, "budi", "rahasia1", "kasir"}).ok());
    // A plain-text password as an earlier version stored it.
    ASSERT_TRUE(db_->Exec(nullptr,
                          "INSERT INTO users (username, password, role) "
                          "VALUES ('lama', 'plain123', 'kasir')")
                    .ok());
  }
  std::string StoredPassword(const std::string& name) {
    return repository_.FindByUsername(name)->password;
  }
  int64_t IdOf(const std::string& name) { return repository_.FindByUsername(name)->id; }

  testing::TempDir dir_;
  std::shared_ptr<Database> db_ = *testing::FirstStart(dir_.path());
  UserRepository repository_{db_};
  UserService service_{repository_};
};

TEST_F(UserServiceTest, LoginOutcomes) {
  struct Case {
    const char* name;
    const char* username;
    const char* password;
    const char* error;  // nullptr: success
  } cases[] = {
      {"bcrypt user", "budi", "rahasia1", nullptr},
      {"empty name", "", "x", "username and password are required"},
      {"empty password", "budi", "", "username and password are required"},
      {"unknown user", "siapa", "x", "user not found"},
      {"wrong password", "budi", "salah", "invalid password"},
      {"wrong plain-text password", "lama", "plain12", "invalid password"},
  };
  for (const auto& c : cases) {
    Result<User> user = service_.Login(c.username, c.password);
    if (c.error == nullptr) {
      ASSERT_TRUE(user.ok()) << c.name << ": " << user.status().message();
      EXPECT_EQ(user->username, c.username) << c.name;
      EXPECT_EQ(user->password, "") << c.name;
      EXPECT_EQ(user->role, "kasir") << c.name;
    } else {
      EXPECT_EQ(user.status().message(), c.error) << c.name;
    }
  }
  EXPECT_EQ(StoredPassword("lama"), "plain123");  // a failed sign-in changes nothing
}

TEST_F(UserServiceTest, PlainTextPasswordIsRehashedOnFirstSignIn) {
  ASSERT_TRUE(service_.Login("lama", "plain123").ok());
  EXPECT_EQ(StoredPassword("lama").rfind("$2b$10$", 0), 0u);
  EXPECT_TRUE(service_.Login("lama", "plain123").ok());
}

TEST_F(UserServiceTest, GetUsersSortedWithoutPasswords) {
  Result<std::vector<User>> users = service_.GetUsers();
  ASSERT_TRUE(users.ok());
  std::vector<std::string> names;
  for (const User& u : *users) {
    names.push_back(u.username);
    EXPECT_EQ(u.password, "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"admin", "budi", "kasir", "lama"}));
}

TEST_F(UserServiceTest, ChangePasswordRules) {
  int64_t budi = IdOf("budi");
  struct Case {
    const char* name;
    int64_t id;
    const char* old_password;
    const char* new_password;
    const char* error;
  } cases[] = {
      {"empty old", budi, "", "abcdef", "password lama dan baru wajib diisi"},
      {"empty new", budi, "rahasia1", "", "password lama dan baru wajib diisi"},
      {"five characters", budi, "rahasia1", "abcde", "password baru minimal 6 karakter"},
      {"wrong old", budi, "salah", "abcdef", "password lama salah"},
      {"unknown user", 9999, "rahasia1", "abcdef", kNoRowsMessage},
      {"73 bytes", budi, "rahasia1", nullptr, "bcrypt: password length exceeds 72 bytes"},
  };
  std::string too_long(73, 'x');
  for (const auto& c : cases) {
    Status status =
        service_.ChangePassword(c.id, c.old_password, c.new_password ? c.new_password : too_long);
    EXPECT_EQ(status.message(), c.error) << c.name;
  }
  EXPECT_TRUE(service_.Login("budi", "rahasia1").ok());  // nothing changed so far

  // Six characters that are not ASCII are six characters, not twelve bytes short of it.
  ASSERT_TRUE(service_.ChangePassword(budi, "rahasia1", "éèêëēė").ok());
  EXPECT_TRUE(service_.Login("budi", "éèêëēė").ok());
  EXPECT_EQ(service_.Login("budi", "rahasia1").status().message(), "invalid password");
}

TEST_F(UserServiceTest, CreateAndUpdateUsers) {
  // A name that exists fails and leaves the existing user alone.
  Status duplicate = service_.CreateUser({0, "budi", "lainnya1", "admin"});
  EXPECT_EQ(duplicate.message(), "UNIQUE constraint failed: users.username");
  EXPECT_TRUE(service_.Login("budi", "rahasia1").ok());

  // A password over bcrypt's 72 bytes is refused before anything is stored.
  EXPECT_EQ(service_.CreateUser({0, "panjang", std::string(73, 'a'), "kasir"}).message(),
            "bcrypt: password length exceeds 72 bytes");
  EXPECT_FALSE(repository_.FindByUsername("panjang").ok());

  // Update with an empty password changes name and role and keeps the password.
  int64_t budi = IdOf("budi");
  ASSERT_TRUE(service_.UpdateUser({budi, "budi2", "", "admin"}).ok());
  Result<User> renamed = service_.Login("budi2", "rahasia1");
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed->role, "admin");

  ASSERT_TRUE(service_.UpdateUser({budi, "budi2", "barubaru", "admin"}).ok());
  EXPECT_TRUE(service_.Login("budi2", "barubaru").ok());

  // An account created without a password can never sign in.
  ASSERT_TRUE(service_.CreateUser({0, "kosong", "", "kasir"}).ok());
  EXPECT_EQ(service_.Login("kosong", "").status().message(), "username and password are required");
  EXPECT_EQ(service_.Login("kosong", "x").status().message(), "invalid password");

  ASSERT_TRUE(service_.DeleteUser(budi).ok());
  EXPECT_EQ(service_.Login("budi2", "barubaru").status().message(), "user not found");
}

}  // namespace
}  // namespace dagamora
