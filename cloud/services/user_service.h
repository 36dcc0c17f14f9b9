// A store's user accounts, managed by its administrator (kForbidden for
// anyone else). Usernames are unique per store (kConflict); roles are
// "admin" or "kasir"; an administrator cannot delete their own account.
// Deleting signs the user out everywhere and keeps their name in reports.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

struct UserInput {
  std::string username;
  std::string password;  // on update, empty keeps the old one
  std::string role;
};

class UserService {
 public:
  explicit UserService(Database& db, Clock clock = SystemClock());

  Result<std::vector<User>> List(const AuthContext& ctx);
  Result<User> Create(const AuthContext& ctx, const UserInput& input);
  // kNotFound for an id that is not one of the store's users.
  Result<User> Update(const AuthContext& ctx, int64_t user_id, const UserInput& input);
  Status Delete(const AuthContext& ctx, int64_t user_id);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace dagamora::cloud
