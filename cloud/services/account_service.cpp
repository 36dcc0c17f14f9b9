/*
 * Creates stores with their first admin, signs users in and out, and turns a token into an
 * AuthContext. Input is checked and passwords hashed outside any transaction; the database work
 * then runs in short transactions through RunInTransaction. A token goes back to the caller only
 * from IssueToken, and only its SHA-256 is stored, so Authenticate and Logout hash the presented
 * token before the lookup. Every time reading comes from the injected clock_.
 */
#include "cloud/services/account_service.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "backend/common/secret_file.h"
#include "backend/platform/crypto/password_hasher.h"
#include "backend/platform/crypto/secure_random.h"
#include "cloud/repository/ledger_repository.h"
#include "cloud/repository/settings_repository.h"
#include "cloud/repository/tenant_repository.h"
#include "cloud/repository/token_repository.h"
#include "cloud/repository/user_repository.h"
#include "cloud/services/digest.h"
#include "cloud/services/local_time.h"
#include "cloud/services/login_throttle.h"

namespace dagamora::cloud {
namespace {

// A sliding expiry is written at most this often, not on every request.
constexpr int64_t kExtendEvery = 3600;

// Strips leading and trailing characters that std::isspace accepts. The cast to unsigned char
// keeps bytes above 127 from reaching it as negative values.
std::string Trim(std::string text) {
  auto blank = [](unsigned char c) { return std::isspace(c); };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  // base() turns the reverse iterator at the last non-blank character into a forward iterator just
  // past it, so only the trailing run is erased. An all-blank string is already empty after the
  // first erase.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

Status Invalid(const std::string& message) { return Status::Error(StatusCode::kInvalid, message); }

}  // namespace

// Accepts 3 to 40 characters from a-z, 0-9 and '-', not beginning or ending with '-'. "toko-1"
// passes; "-toko", "ab" and "Toko" fail. Callers therefore lower-case the slug first, as
// CreateStore and Login do.
Status CheckStoreSlug(const std::string& slug) {
  bool ok = slug.size() >= 3 && slug.size() <= 40 && slug.front() != '-' && slug.back() != '-' &&
            std::all_of(slug.begin(), slug.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            });
  if (!ok) return Invalid("ID toko 3-40 karakter: huruf kecil, angka dan tanda hubung (-)");
  // The platform's reserved store ID is answered as already taken, so no store can get the slug
  // that Login treats as the platform's.
  if (slug == kPlatformStoreId)
    return Status::Error(StatusCode::kConflict, "ID toko sudah dipakai");
  return Status::Ok();
}

namespace {

Status CheckUsername(const std::string& username) {
  if (username.empty() || username.size() > 50) return Invalid("Username wajib diisi (maks. 50)");
  return Status::Ok();
}

Status Unauthenticated() {
  return Status::Error(StatusCode::kUnauthenticated, "Sesi berakhir, silakan masuk kembali");
}

Status WrongCredentials() {
  return Status::Error(StatusCode::kUnauthenticated, "ID toko, username atau password salah");
}

}  // namespace

Status CheckPasswordRules(const std::string& password) {
  if (password.size() < 6) return Invalid("Password minimal 6 karakter");
  // The limit is in bytes, not characters, because bcrypt reads at most kBcryptMaxPasswordBytes
  // bytes of a password.
  if (password.size() > kBcryptMaxPasswordBytes) return Invalid("Password maksimal 72 byte");
  return Status::Ok();
}

AccountService::AccountService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<SignIn> AccountService::Register(const StoreRegistration& request) {
  User admin;
  // CreateStore fills admin inside its transaction. A token is issued only after that transaction
  // has committed.
  Result<Tenant> tenant = CreateStore(request, &admin);
  if (!tenant.ok()) return tenant.status();
  return IssueToken(admin, *tenant);
}

Result<Tenant> AccountService::CreateStore(const StoreRegistration& request, User* created_admin) {
  Tenant tenant;
  tenant.name = Trim(request.store_name);
  tenant.slug = Lower(Trim(request.store_slug));
  std::string username = Trim(request.username);
  if (tenant.name.empty()) return Invalid("Nama toko wajib diisi");
  RETURN_IF_ERROR(CheckStoreSlug(tenant.slug));
  RETURN_IF_ERROR(CheckUsername(username));
  RETURN_IF_ERROR(CheckPasswordRules(request.password));
  // The slow hash runs before the transaction, so a retried attempt does not repeat it and nothing
  // is locked while it runs.
  Result<std::string> hash = HashPassword(request.password);
  if (!hash.ok()) return hash.status();

  User admin;
  Status status = RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // now is read inside the lambda, so each attempt stamps its own time.
    int64_t now = clock_();
    tenant.created_at = now;
    Result<int64_t> tenant_id = tenant_repository::Insert(tx, tenant);
    // A slug clash on insert gets the same message CheckStoreSlug gives for the reserved ID.
    if (tenant_id.status().code() == StatusCode::kConflict) {
      return Status::Error(StatusCode::kConflict, "ID toko sudah dipakai");
    }
    if (!tenant_id.ok()) return tenant_id.status();
    tenant.id = *tenant_id;
    Result<int64_t> user_id =
        user_repository::Insert(tx, tenant.id, username, *hash, kRoleAdmin, now);
    if (!user_id.ok()) return user_id.status();
    // The hash stays out of the returned admin; it is left empty.
    admin = User{*user_id, tenant.id, username, kRoleAdmin, "", now};
    RETURN_IF_ERROR(settings_repository::InsertDefault(tx, tenant.id, now));
    return ledger_repository::EnsureVault(tx, tenant.id, now);
  });
  if (!status.ok()) return status;
  if (created_admin) *created_admin = admin;
  return tenant;
}

Result<SignIn> AccountService::Login(const LoginRequest& request, int64_t* retry_after) {
  std::string slug = Lower(Trim(request.store_id));
  std::string username = Trim(request.username);
  std::optional<User> user;
  std::optional<Tenant> tenant;
  Status status = RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    // The lambda may run again on a retry, so values left by an earlier attempt are cleared first.
    user.reset();
    tenant.reset();
    RETURN_IF_ERROR(login_throttle::Check(tx, slug, username, clock_(), retry_after));
    // tenant_id stays 0 for the platform's store ID, which is where platform accounts are kept.
    int64_t tenant_id = 0;
    if (slug != kPlatformStoreId) {
      Result<Tenant> found = tenant_repository::GetBySlug(tx, slug);
      // An unknown slug ends the lookup with no user. The password check below still runs, and the
      // answer is the same WrongCredentials as for a wrong password.
      if (found.status().code() == StatusCode::kNotFound) return Status::Ok();
      if (!found.ok()) return found.status();
      tenant = *found;
      tenant_id = found->id;
    }
    Result<User> found = user_repository::GetByUsername(tx, tenant_id, username);
    if (found.ok()) user = *found;
    return found.status().code() == StatusCode::kNotFound ? Status::Ok() : found.status();
  });
  if (!status.ok()) return status;
  // The platform's accounts sign in only with the platform's store ID.
  if (user && (user->role == kRoleSuperadmin) != (slug == kPlatformStoreId)) user.reset();

  // PasswordMatches runs even without a user, so a missing account also costs one bcrypt check.
  bool matches =
      PasswordMatches(user ? std::optional(user->password_hash) : std::nullopt, request.password);
  if (!matches || !user) {
    RunInTransaction(db_, [&](Transaction& tx) {
      // The failure is charged to the store when it was found, else to tenant 0.
      return login_throttle::RecordFailure(tx, tenant ? tenant->id : 0, slug, username, clock_());
    });
    return WrongCredentials();
  }
  // This check comes after the password matched, so only someone with valid credentials sees the
  // store-inactive message.
  if (tenant && !tenant->active) {
    return Status::Error(StatusCode::kForbidden,
                         "Toko ini sedang dinonaktifkan. Hubungi admin platform.");
  }
  // A successful sign-in clears the failure count for this slug and username.
  RunInTransaction(db_, [&](Transaction& tx) { return login_throttle::Clear(tx, slug, username); });
  return IssueToken(*user, tenant);
}

// Without a hash it checks against a dummy hash made once per process, so both cases cost one
// bcrypt check. The answer is still false when there is no hash.
bool AccountService::PasswordMatches(const std::optional<std::string>& hash,
                                     const std::string& password) {
  static std::once_flag once;
  static std::string dummy;
  // call_once lets only the first caller build the dummy; concurrent callers wait for it to
  // finish.
  std::call_once(once, [] {
    Result<std::string> made = HashPassword("tidak-ada-pengguna");
    if (made.ok()) dummy = *made;
  });
  Result<bool> matches = CheckPassword(hash ? *hash : dummy, password);
  return hash && matches.ok() && *matches;
}

Result<SignIn> AccountService::IssueToken(const User& user, std::optional<Tenant> tenant) {
  Result<std::string> token = NewToken();
  if (!token.ok()) return token.status();
  Status status = RunInTransaction(db_, [&](Transaction& tx) {
    int64_t now = clock_();
    // Only the SHA-256 is stored, and the expiry is now + kTokenLifetime.
    return token_repository::Insert(tx, user.tenant_id, user.id, Sha256Hex(*token),
                                    now + kTokenLifetime, now);
  });
  if (!status.ok()) return status;
  SignIn answer{*token, user, std::move(tenant)};
  // The password hash is cleared from the copy returned to the caller.
  answer.user.password_hash.clear();
  return answer;
}

Status AccountService::Logout(const AuthContext& ctx, const std::string& token) {
  return RunInTransaction(db_, [&](Transaction& tx) {
    return token_repository::Revoke(tx, ctx.tenant_id, Sha256Hex(token));
  });
}

Result<AuthContext> AccountService::Authenticate(const std::string& token) {
  if (token.empty()) return Unauthenticated();
  std::string hash = Sha256Hex(token);
  token_repository::TokenOwner owner;
  Status status = RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<token_repository::TokenOwner> found = token_repository::FindByHash(tx, hash);
    if (found.status().code() == StatusCode::kNotFound) return Unauthenticated();
    if (!found.ok()) return found.status();
    owner = *found;
    return Status::Ok();
  });
  if (!status.ok()) return status;
  int64_t now = clock_();
  // A revoked token, a deleted user, an inactive store and an expiry at or before now all get the
  // same Unauthenticated.
  if (owner.revoked || owner.user_deleted || !owner.tenant_active || now >= owner.expires_at) {
    return Unauthenticated();
  }
  // The expiry moves only after kExtendEvery seconds of the lifetime have passed. A token written
  // at t expires at t+kTokenLifetime, and the test first holds once now > t+3600. So there is at
  // most one write per token per hour.
  if (owner.expires_at - now < kTokenLifetime - kExtendEvery) {
    RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) {
      return token_repository::Extend(tx, owner.tenant_id, owner.token_id, now + kTokenLifetime);
    }));
  }
  return AuthContext{owner.tenant_id, owner.user.id, owner.user.username, owner.user.role,
                     ZoneOffsetOrDefault(owner.time_zone)};
}

Status AccountService::ChangePassword(const AuthContext& ctx, const std::string& old_password,
                                      const std::string& new_password) {
  RETURN_IF_ERROR(CheckPasswordRules(new_password));
  std::string stored;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<User> user = user_repository::Get(tx, ctx.tenant_id, ctx.user_id);
    if (!user.ok()) return user.status();
    stored = user->password_hash;
    return Status::Ok();
  }));
  // The stored hash is checked after the read transaction has ended, so no transaction stays open
  // during bcrypt.
  Result<bool> matches = CheckPassword(stored, old_password);
  if (!matches.ok() || !*matches) return Invalid("Password lama salah");
  Result<std::string> hash = HashPassword(new_password);
  if (!hash.ok()) return hash.status();
  return RunInTransaction(db_, [&](Transaction& tx) {
    return user_repository::UpdatePassword(tx, ctx.tenant_id, ctx.user_id, *hash);
  });
}

Result<std::optional<Tenant>> AccountService::TenantInfo(const AuthContext& ctx) {
  // Platform accounts have tenant_id 0 and no tenant row, so they get an empty optional without a
  // query.
  if (ctx.tenant_id == 0) return std::optional<Tenant>();
  std::optional<Tenant> tenant;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<Tenant> found = tenant_repository::Get(tx, ctx.tenant_id);
    if (!found.ok()) return found.status();
    tenant = *found;
    return Status::Ok();
  }));
  return tenant;
}

// Only when no account named kPlatformStoreId exists under tenant 0, it creates one with a random
// 16-character password and writes that password to a file in data_dir.
Status AccountService::EnsurePlatformAccount(const std::string& data_dir) {
  bool exists = false;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<User> user = user_repository::GetByUsername(tx, 0, kPlatformStoreId);
    exists = user.ok();
    return user.ok() || user.status().code() == StatusCode::kNotFound ? Status::Ok()
                                                                      : user.status();
  }));
  if (exists) return Status::Ok();
  Result<std::string> password = RandomAlphanumeric(16);
  if (!password.ok()) return password.status();
  Result<std::string> hash = HashPassword(*password);
  if (!hash.ok()) return hash.status();
  std::string path = data_dir + "/" + kInitialPasswordsFile;
  const std::string text =
      "Dagamora cloud: initial password of the platform account.\n"
      "Sign in with store ID \"superadmin\", change it, then delete this file.\n\n"
      "superadmin: " +
      *password + "\n";
  // The account and its file go together: the file is written inside the
  // account's transaction, so of several instances starting on one database
  // (and one data folder) exactly one creates both, and the others see the
  // account taken and go on.
  bool wrote = false;
  Status status = RunInTransaction(db_, [&](Transaction& tx) -> Status {
    if (wrote) {  // a retried attempt: the earlier file belongs to no account
      ::unlink(path.c_str());
      wrote = false;
    }
    // When another instance has already created the account, Insert fails with kConflict before
    // any file is written.
    RETURN_IF_ERROR(
        user_repository::Insert(tx, 0, kPlatformStoreId, *hash, kRoleSuperadmin, clock_())
            .status());
    // kCreateNew refuses to write over an existing file.
    RETURN_IF_ERROR(WriteSecretFile(path, text, SecretWrite::kCreateNew));
    wrote = true;
    return Status::Ok();
  });
  // If the transaction failed after the file was written, the file is removed so it never names a
  // password that was not stored.
  if (!status.ok() && wrote) ::unlink(path.c_str());
  // kConflict means another instance created the account first, which counts as success.
  if (status.code() == StatusCode::kConflict) return Status::Ok();
  return status;
}

}  // namespace dagamora::cloud
