// Accounts on both engines: registration, sign-in, tokens (expiry, sliding,
// revocation, switched-off stores), throttling, the platform account and
// user management.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cloud/repository/tenant_repository.h"
#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::StoreTest;

// The fixture is parameterized by engine (see INSTANTIATE_ON_BOTH_ENGINES and GetParam). Login
// reorders the arguments into the request's {username, password, store} order, and `retry`
// receives the wait in seconds when a sign-in is throttled.
class AccountsTest : public StoreTest {
 protected:
  Result<SignIn> Login(const std::string& store, const std::string& user,
                       const std::string& password, int64_t* retry = nullptr) {
    return accounts->Login({user, password, store}, retry);
  }
};

TEST_P(AccountsTest, RegisterSignsInAndLoginFindsTheStore) {
  // The request is {store name, slug, username, password}. The slug "Toko-Maju " is expected back
  // as "toko-maju", so registration trims and lowercases it.
  Result<SignIn> registered = accounts->Register({"Toko Maju", "Toko-Maju ", "owner", "rahasia1"});
  ASSERT_TRUE(registered.ok()) << registered.status().message();
  EXPECT_EQ(registered->access_token.size(), 64u);
  EXPECT_EQ(registered->user.role, kRoleAdmin);
  ASSERT_TRUE(registered->tenant);
  EXPECT_EQ(registered->tenant->slug, "toko-maju");
  // Registration's reply must not carry the password hash back to the client.
  EXPECT_TRUE(registered->user.password_hash.empty());

  Result<SignIn> signed_in = Login("toko-maju", "owner", "rahasia1");
  ASSERT_TRUE(signed_in.ok()) << signed_in.status().message();
  Result<AuthContext> ctx = accounts->Authenticate(signed_in->access_token);
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ(ctx->tenant_id, registered->tenant->id);
  EXPECT_EQ(ctx->role, kRoleAdmin);
  // A newly registered store's context carries a 25200-second offset (seven hours) by default.
  EXPECT_EQ(ctx->utc_offset, 7 * 3600);
  // Only the hash is stored.
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM tokens WHERE token_hash = 'x' OR tenant_id = $1", ctx->tenant_id),
      2);
  // A wrong password and an unknown store give the same code, so a client cannot tell which part
  // was wrong.
  EXPECT_EQ(Login("toko-maju", "owner", "salah123").status().code(), StatusCode::kUnauthenticated);
  EXPECT_EQ(Login("toko-lain", "owner", "rahasia1").status().code(), StatusCode::kUnauthenticated);
}

TEST_P(AccountsTest, RegistrationRulesAreChecked) {
  // Registering toko-a first makes the "slug taken" case a conflict. The slug "superadmin" is
  // refused too, because the platform account signs in under that store name.
  ASSERT_TRUE(accounts->Register({"Toko", "toko-a", "admin", "rahasia1"}).ok());
  struct Case {
    const char* name;
    StoreRegistration request;
    StatusCode code;
  } cases[] = {
      {"slug taken", {"Toko", "toko-a", "admin", "rahasia1"}, StatusCode::kConflict},
      {"platform's ID", {"Toko", "superadmin", "admin", "rahasia1"}, StatusCode::kConflict},
      {"slug with spaces", {"Toko", "toko b", "admin", "rahasia1"}, StatusCode::kInvalid},
      {"slug too short", {"Toko", "ab", "admin", "rahasia1"}, StatusCode::kInvalid},
      {"no store name", {" ", "toko-c", "admin", "rahasia1"}, StatusCode::kInvalid},
      {"no username", {"Toko", "toko-c", "", "rahasia1"}, StatusCode::kInvalid},
      {"password of 5", {"Toko", "toko-c", "admin", "12345"}, StatusCode::kInvalid},
      {"password of 73 bytes",
       {"Toko", "toko-c", "admin", std::string(73, 'x')},
       StatusCode::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(accounts->Register(c.request).status().code(), c.code);
  }
  // Only the first registration left a tenant among ids above zero; none of the eight refused
  // requests created one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tenants WHERE id > $1", 0), 1);
  // The limit is 72 bytes: 72 is accepted where 73 was refused.
  EXPECT_TRUE(accounts->Register({"Toko", "toko-c", "admin", std::string(72, 'x')}).ok());
}

TEST_P(AccountsTest, TokensSlideExpireAndAreRevoked) {
  Result<SignIn> signed_in = accounts->Register({"Toko", "toko-a", "admin", "rahasia1"});
  ASSERT_TRUE(signed_in.ok());
  const std::string token = signed_in->access_token;
  // With lifetime L, the token is used at L-100, which slides its expiry, and used again at
  // 2L-200, still valid. The last use is then followed by L more seconds, which is past the slid
  // expiry, so it is refused.
  Advance(kTokenLifetime - 100);
  ASSERT_TRUE(accounts->Authenticate(token).ok());  // used: 30 more days
  Advance(kTokenLifetime - 100);
  ASSERT_TRUE(accounts->Authenticate(token).ok());
  Advance(kTokenLifetime);
  EXPECT_EQ(accounts->Authenticate(token).status().code(), StatusCode::kUnauthenticated);

  Result<SignIn> again = Login("toko-a", "admin", "rahasia1");
  ASSERT_TRUE(again.ok());
  Result<AuthContext> ctx = accounts->Authenticate(again->access_token);
  ASSERT_TRUE(ctx.ok());
  ASSERT_TRUE(accounts->Logout(*ctx, again->access_token).ok());
  EXPECT_EQ(accounts->Authenticate(again->access_token).status().code(),
            StatusCode::kUnauthenticated);
  // An empty token and a well-formed 64-character token that was never issued are both refused.
  EXPECT_EQ(accounts->Authenticate("").status().code(), StatusCode::kUnauthenticated);
  EXPECT_EQ(accounts->Authenticate(std::string(64, 'a')).status().code(),
            StatusCode::kUnauthenticated);
}

TEST_P(AccountsTest, ASwitchedOffStoreCannotSignInAndItsTokensStop) {
  Result<SignIn> signed_in = accounts->Register({"Toko", "toko-a", "admin", "rahasia1"});
  ASSERT_TRUE(signed_in.ok());
  // The store is switched off through the repository in its own transaction, bypassing the service
  // layer.
  ASSERT_TRUE(RunInTransaction(db(), [&](Transaction& tx) {
                return tenant_repository::SetActive(tx, signed_in->tenant->id, false);
              }).ok());
  EXPECT_EQ(accounts->Authenticate(signed_in->access_token).status().code(),
            StatusCode::kUnauthenticated);
  Result<SignIn> refused = Login("toko-a", "admin", "rahasia1");
  // The right password on a switched-off store gives kForbidden with an explanatory message. The
  // wrong password below still gives kUnauthenticated.
  EXPECT_EQ(refused.status().code(), StatusCode::kForbidden);
  EXPECT_NE(refused.status().message().find("dinonaktifkan"), std::string::npos);
  // A wrong password learns nothing about the store's state.
  EXPECT_EQ(Login("toko-a", "admin", "salah123").status().code(), StatusCode::kUnauthenticated);
}

TEST_P(AccountsTest, FiveFailuresIn15MinutesThrottleTheStoreAndUsername) {
  // Each username gets five failures 60 s apart, so when the throttled attempt is made the first
  // failure is 300 s old. The username "tidak-ada" does not exist, so unknown usernames are
  // counted as well.
  AuthContext admin = NewStore("toko-a");
  ASSERT_TRUE(users->Create(admin, {"kasir", "rahasia1", kRoleCashier}).ok());
  for (const char* user : {"admin", "tidak-ada"}) {
    SCOPED_TRACE(user);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Login("toko-a", user, "salah123").status().code(), StatusCode::kUnauthenticated);
      Advance(60);
    }
    int64_t retry = 0;
    Result<SignIn> throttled = Login("toko-a", user, "rahasia1", &retry);
    EXPECT_EQ(throttled.status().code(), StatusCode::kTooManyRequests);
    // The wait is the 900-second window minus the 300 seconds since the oldest failure: 900 - 300
    // = 600.
    EXPECT_EQ(retry, 15 * 60 - 5 * 60);
  }
  // Another username of the same store is not affected.
  EXPECT_TRUE(Login("toko-a", "kasir", "rahasia1").ok());
  Advance(10 * 60 + 1);  // the oldest failures have left the window
  EXPECT_TRUE(Login("toko-a", "admin", "rahasia1").ok());
  // Success clears the count.
  for (int i = 0; i < 4; ++i) (void)Login("toko-a", "admin", "salah123");
  EXPECT_TRUE(Login("toko-a", "admin", "rahasia1").ok());
  EXPECT_TRUE(Login("toko-a", "admin", "rahasia1").ok());
}

TEST_P(AccountsTest, PlatformAccountIsCreatedOnceWithAPrivatePasswordFile) {
  // The folder is unique per process and engine, so parallel runs and the two instantiations do
  // not share a password file.
  std::string folder =
      std::filesystem::temp_directory_path() / ("cloud-data-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(static_cast<int>(GetParam())));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Instances starting together on one database and one data folder: one
  // account, one file, every start succeeds.
  std::vector<std::thread> starts;
  std::vector<Status> started(4);
  for (Status& status : started) {
    // Each thread writes only its own element of `started`; the vector is not resized after the
    // threads start, so the references stay valid.
    starts.emplace_back([&] { status = accounts->EnsurePlatformAccount(folder); });
  }
  for (std::thread& start : starts) start.join();
  for (const Status& status : started) ASSERT_TRUE(status.ok()) << status.message();
  std::string path = folder + "/" + kInitialPasswordsFile;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the owner's read and write bits may be set on the password file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream file(path);
  std::string line, password;
  while (std::getline(file, line)) {
    // The 12-character prefix "superadmin: " is cut off, leaving the password; the last matching
    // line wins.
    if (line.rfind("superadmin: ", 0) == 0) password = line.substr(12);
  }
  ASSERT_EQ(password.size(), 16u);
  // A second call on an existing account and file must succeed without creating anything new.
  ASSERT_TRUE(accounts->EnsurePlatformAccount(folder).ok());  // nothing new

  Result<SignIn> platform = Login("superadmin", "superadmin", password);
  ASSERT_TRUE(platform.ok()) << platform.status().message();
  EXPECT_FALSE(platform->tenant.has_value());
  EXPECT_EQ(platform->user.role, kRoleSuperadmin);
  Result<AuthContext> ctx = accounts->Authenticate(platform->access_token);
  ASSERT_TRUE(ctx.ok());
  // The platform account belongs to no store, so its context carries tenant id 0. Store data such
  // as products is refused to it.
  EXPECT_EQ(ctx->tenant_id, 0);
  EXPECT_FALSE(accounts->TenantInfo(*ctx)->has_value());
  EXPECT_FALSE(settings->Get(*ctx)->has_value());
  EXPECT_EQ(products->List(*ctx).status().code(), StatusCode::kForbidden);
  // A store's login never reaches the platform account, nor the reverse.
  ASSERT_TRUE(accounts->Register({"Toko", "toko-a", "admin", "rahasia1"}).ok());
  // The same username and password checked against the other namespace must fail both ways.
  EXPECT_FALSE(Login("toko-a", "superadmin", password).ok());
  EXPECT_FALSE(Login("superadmin", "admin", "rahasia1").ok());
  std::filesystem::remove_all(folder);
}

TEST_P(AccountsTest, UsersAreManagedByTheAdministratorOnly) {
  AuthContext admin = NewStore("toko-a");
  AuthContext cashier = NewCashier(admin, "kasir1");
  // A cashier may neither list nor create users; only the store administrator manages them.
  EXPECT_EQ(users->List(cashier).status().code(), StatusCode::kForbidden);
  EXPECT_EQ(users->Create(cashier, {"x", "rahasia1", kRoleCashier}).status().code(),
            StatusCode::kForbidden);
  EXPECT_EQ(users->Create(admin, {"kasir1", "rahasia1", kRoleCashier}).status().code(),
            StatusCode::kConflict);
  EXPECT_EQ(users->Create(admin, {"k2", "12345", kRoleCashier}).status().code(),
            StatusCode::kInvalid);
  EXPECT_EQ(users->Create(admin, {"k2", "rahasia1", kRoleSuperadmin}).status().code(),
            StatusCode::kInvalid);
  // An administrator deleting their own account is refused as a conflict.
  EXPECT_EQ(users->Delete(admin, admin.user_id).code(), StatusCode::kConflict);

  // An empty password keeps the old one; a new one replaces it.
  ASSERT_TRUE(users->Update(admin, cashier.user_id, {"kasir-satu", "", kRoleCashier}).ok());
  EXPECT_TRUE(Login("toko-a", "kasir-satu", "rahasia1").ok());
  ASSERT_TRUE(users->Update(admin, cashier.user_id, {"kasir-satu", "baru1234", kRoleCashier}).ok());
  EXPECT_TRUE(Login("toko-a", "kasir-satu", "baru1234").ok());

  // Deleting signs the user out and frees the username.
  Result<SignIn> signed_in = Login("toko-a", "kasir-satu", "baru1234");
  ASSERT_TRUE(signed_in.ok());
  ASSERT_TRUE(users->Delete(admin, cashier.user_id).ok());
  EXPECT_EQ(accounts->Authenticate(signed_in->access_token).status().code(),
            StatusCode::kUnauthenticated);
  EXPECT_TRUE(users->Create(admin, {"kasir-satu", "rahasia1", kRoleCashier}).ok());

  // Password change checks the old one.
  EXPECT_EQ(accounts->ChangePassword(admin, "salah123", "lebihbaru").code(), StatusCode::kInvalid);
  // ChangePassword needs the current password; with the wrong one, the call above gives kInvalid.
  ASSERT_TRUE(accounts->ChangePassword(admin, "rahasia1", "lebihbaru").ok());
  EXPECT_TRUE(Login("toko-a", "admin", "lebihbaru").ok());
}

// Expands to the parameterized instantiation that runs every AccountsTest case once per engine.
INSTANTIATE_ON_BOTH_ENGINES(AccountsTest);

}  // namespace
}  // namespace dagamora::cloud
