// Stores and their sign-in: registration, sign-in and sign-out, the token
// check every other call starts with, password change, and the platform
// account created at first start.
//
// Tokens are 256-bit random values handed out once; only their SHA-256 is
// stored. A token lasts kTokenLifetime since its last use (sliding), and
// stops at /logout, when its user is deleted or its store switched off.
// Passwords are bcrypt (cost 10), 6 characters to 72 bytes.
//
// Errors: kInvalid (422) for a rule broken, kConflict (409) for a taken store
// ID, kUnauthenticated (401) for wrong credentials or a token no longer
// accepted, kForbidden (403) for a switched-off store's sign-in,
// kTooManyRequests (429) when throttled (login_throttle.h).
//
// Thread safety: safe for concurrent use. bcrypt runs outside transactions.
#pragma once

#include <optional>
#include <string>

#include "cloud/models/records.h"
#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

inline constexpr int64_t kTokenLifetime = 30 * 86400;
inline constexpr const char* kPlatformStoreId = "superadmin";
inline constexpr const char* kInitialPasswordsFile = "initial-passwords.txt";

struct StoreRegistration {
  std::string store_name, store_slug, username, password;
};

struct LoginRequest {
  std::string username, password, store_id;
};

// The answer of registration and sign-in. `tenant` is empty for the
// platform account.
struct SignIn {
  std::string access_token;
  User user;
  std::optional<Tenant> tenant;
};

class AccountService {
 public:
  explicit AccountService(Database& db, Clock clock = SystemClock());

  // Creates the store (with its settings and vault), its administrator, and
  // signs in.
  Result<SignIn> Register(const StoreRegistration& request);
  // Register without the sign-in: the new store, its administrator in
  // `admin` (optional).
  Result<Tenant> CreateStore(const StoreRegistration& request, User* admin = nullptr);
  // `retry_after` receives the seconds to wait when throttled.
  Result<SignIn> Login(const LoginRequest& request, int64_t* retry_after = nullptr);
  Status Logout(const AuthContext& ctx, const std::string& token);
  // Who the bearer `token` is; kUnauthenticated when it is not accepted.
  Result<AuthContext> Authenticate(const std::string& token);
  Status ChangePassword(const AuthContext& ctx, const std::string& old_password,
                        const std::string& new_password);
  // The caller's store; nullopt for the platform account.
  Result<std::optional<Tenant>> TenantInfo(const AuthContext& ctx);

  // Creates the platform account unless it exists, with a generated
  // password written to `data_dir`/kInitialPasswordsFile (mode 0600). Safe
  // when several instances start at once: one account is created.
  Status EnsurePlatformAccount(const std::string& data_dir);

 private:
  Result<SignIn> IssueToken(const User& user, std::optional<Tenant> tenant);
  // A bcrypt compare of `password` against `hash`, or against a dummy hash
  // when there is no user, so both cost the same time.
  bool PasswordMatches(const std::optional<std::string>& hash, const std::string& password);

  Database& db_;
  Clock clock_;
};

// The password rules: kInvalid with a message when broken.
Status CheckPasswordRules(const std::string& password);
// The store ID rules (3-40 of a-z, 0-9 and '-', not at either end; not the
// platform's own): kInvalid or kConflict with a message when broken.
Status CheckStoreSlug(const std::string& slug);

}  // namespace dagamora::cloud
