#include "backend/services/user_service.h"

#include "backend/common/unicode_text.h"
#include "backend/platform/crypto/password_hasher.h"

namespace dagamora {
namespace {

constexpr size_t kMinPasswordCharacters = 6;

struct PasswordCheck {
  bool matches = false;
  bool needs_rehash = false;
  Status error;
};

// Stored values that do not start with "$2" are plain-text passwords from an
// earlier version; they match byte for byte once and are then rehashed.
PasswordCheck VerifyPassword(const std::string& stored, const std::string& given) {
  if (stored.starts_with("$2")) {
    Result<bool> same = CheckPassword(stored, given);
    if (!same.ok()) return {false, false, same.status()};
    return {*same, false, Status::Ok()};
  }
  bool same = stored == given;
  return {same, same, Status::Ok()};
}

}  // namespace

Result<User> UserService::Login(const std::string& username, const std::string& password) {
  if (username.empty() || password.empty()) {
    return Status::Error("username and password are required");
  }
  Result<User> user = users_.FindByUsername(username);
  if (!user.ok()) return Status::Error("user not found");
  PasswordCheck check = VerifyPassword(user->password, password);
  if (!check.matches || !check.error.ok()) return Status::Error("invalid password");
  if (check.needs_rehash) {
    Result<std::string> hash = HashPassword(password);
    if (hash.ok()) users_.UpdatePassword(user->id, *hash);  // failure leaves the old value
  }
  User out;
  out.id = user->id;
  out.username = user->username;
  out.role = user->role;
  return out;
}

Result<std::vector<User>> UserService::GetUsers() {
  Result<std::vector<User>> users = users_.GetAllUsers();
  if (!users.ok()) return users;
  for (User& user : *users) user.password.clear();
  return users;
}

Status UserService::CreateUser(User user) {
  if (!user.password.empty()) {
    Result<std::string> hash = HashPassword(user.password);
    if (!hash.ok()) return hash.status();
    user.password = *hash;
  }
  return users_.Create(user);
}

Status UserService::UpdateUser(User user) {
  if (!user.password.empty()) {
    Result<std::string> hash = HashPassword(user.password);
    if (!hash.ok()) return hash.status();
    user.password = *hash;
  }
  return users_.Update(user);
}

Status UserService::DeleteUser(int64_t id) { return users_.Delete(id); }

Status UserService::ChangePassword(int64_t user_id, const std::string& old_password,
                                   const std::string& new_password) {
  if (old_password.empty() || new_password.empty()) {
    return Status::Error("password lama dan baru wajib diisi");
  }
  if (CountCodePoints(new_password) < kMinPasswordCharacters) {
    return Status::Error("password baru minimal 6 karakter");
  }
  Result<User> user = users_.FindByID(user_id);
  if (!user.ok()) return user.status();
  PasswordCheck check = VerifyPassword(user->password, old_password);
  if (!check.matches || !check.error.ok()) return Status::Error("password lama salah");
  Result<std::string> hash = HashPassword(new_password);
  if (!hash.ok()) return hash.status();
  return users_.UpdatePassword(user_id, *hash);
}

}  // namespace dagamora
