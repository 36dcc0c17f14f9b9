/*
 * Administrator-only management of a store's user accounts. Input is checked and any password is
 * hashed before a transaction starts. Taken turns the kConflict of an insert or update into a
 * username-taken message. Password hashes are cleared from every user returned. Delete marks the
 * user deleted and revokes all of their tokens in the same transaction.
 */
#include "cloud/services/user_service.h"

#include "backend/platform/crypto/password_hasher.h"
#include "cloud/repository/token_repository.h"
#include "cloud/repository/user_repository.h"
#include "cloud/services/account_service.h"

namespace dagamora::cloud {
namespace {

Status CheckInput(const UserInput& input) {
  // The size is counted in bytes, so a name made of multibyte characters reaches the limit with
  // fewer than 50 characters.
  if (input.username.empty() || input.username.size() > 50) {
    return Status::Error(StatusCode::kInvalid, "Username wajib diisi (maks. 50)");
  }
  if (input.role != kRoleAdmin && input.role != kRoleCashier) {
    return Status::Error(StatusCode::kInvalid, "Role harus admin atau kasir");
  }
  return Status::Ok();
}

// Only kConflict is rewritten. Because Taken wraps a whole transaction, any kConflict arising
// inside it gets this message.
Status Taken(const Status& status) {
  if (status.code() != StatusCode::kConflict) return status;
  return Status::Error(StatusCode::kConflict, "Username sudah dipakai di toko ini");
}

}  // namespace

UserService::UserService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<std::vector<User>> UserService::List(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  std::vector<User> users;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<User>> found = user_repository::List(tx, ctx.tenant_id);
    if (!found.ok()) return found.status();
    users = std::move(*found);
    return Status::Ok();
  }));
  for (User& user : users) user.password_hash.clear();
  return users;
}

Result<User> UserService::Create(const AuthContext& ctx, const UserInput& input) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  RETURN_IF_ERROR(CheckInput(input));
  RETURN_IF_ERROR(CheckPasswordRules(input.password));
  Result<std::string> hash = HashPassword(input.password);
  if (!hash.ok()) return hash.status();
  // The returned user is built from the input with an empty hash and a created_at read once before
  // the transaction; only the id comes from the insert.
  User user{0, ctx.tenant_id, input.username, input.role, "", clock_()};
  RETURN_IF_ERROR(Taken(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    Result<int64_t> id = user_repository::Insert(tx, ctx.tenant_id, input.username, *hash,
                                                 input.role, user.created_at);
    if (!id.ok()) return id.status();
    user.id = *id;
    return Status::Ok();
  })));
  return user;
}

Result<User> UserService::Update(const AuthContext& ctx, int64_t user_id, const UserInput& input) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  RETURN_IF_ERROR(CheckInput(input));
  std::optional<std::string> hash;
  // An empty password keeps the stored hash; a non-empty one must pass the password rules before
  // it is hashed.
  if (!input.password.empty()) {
    RETURN_IF_ERROR(CheckPasswordRules(input.password));
    Result<std::string> made = HashPassword(input.password);
    if (!made.ok()) return made.status();
    hash = *made;
  }
  // The check compares ids only, so an administrator editing their own account must keep the admin
  // role, whatever username is given.
  if (user_id == ctx.user_id && input.role != kRoleAdmin) {
    return Status::Error(StatusCode::kInvalid, "Tidak bisa menurunkan role akun sendiri");
  }
  User user;
  RETURN_IF_ERROR(Taken(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t changed = 0;
    RETURN_IF_ERROR(
        user_repository::Update(tx, ctx.tenant_id, user_id, input.username, input.role, &changed));
    // A count of zero means there is no such user in this tenant, and the password update is then
    // never reached.
    if (changed == 0) return Status::Error(StatusCode::kNotFound, "Pengguna tidak ditemukan");
    if (hash) {
      RETURN_IF_ERROR(user_repository::UpdatePassword(tx, ctx.tenant_id, user_id, *hash));
    }
    // The user is read back so the result holds the stored values, created_at included.
    Result<User> found = user_repository::Get(tx, ctx.tenant_id, user_id);
    if (!found.ok()) return found.status();
    user = *found;
    return Status::Ok();
  })));
  user.password_hash.clear();
  return user;
}

Status UserService::Delete(const AuthContext& ctx, int64_t user_id) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  // Deleting one's own account is refused before any database work.
  if (user_id == ctx.user_id) {
    return Status::Error(StatusCode::kConflict, "Tidak bisa menghapus akun sendiri");
  }
  return RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t changed = 0;
    RETURN_IF_ERROR(user_repository::MarkDeleted(tx, ctx.tenant_id, user_id, &changed));
    if (changed == 0) return Status::Error(StatusCode::kNotFound, "Pengguna tidak ditemukan");
    // Revoking happens in the same transaction as the delete mark, so neither change is kept
    // without the other.
    return token_repository::RevokeAllOfUser(tx, ctx.tenant_id, user_id);
  });
}

}  // namespace dagamora::cloud
