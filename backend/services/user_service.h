// Local accounts: sign-in, administration and password change.
// Passwords are stored as bcrypt hashes (cost 10). Stateless; safe for
// concurrent use.
#pragma once

#include <string>
#include <vector>

#include "backend/models/user.h"
#include "backend/repository/user_repository.h"

namespace dagamora {

class UserService {
 public:
  explicit UserService(UserRepository& users) : users_(users) {}

  // The user with an empty password. A legacy plain-text password that
  // matches is replaced by its hash.
  Result<User> Login(const std::string& username, const std::string& password);
  // Every user ordered by name, passwords emptied.
  Result<std::vector<User>> GetUsers();
  Status CreateUser(User user);
  Status UpdateUser(User user);
  Status DeleteUser(int64_t id);
  Status ChangePassword(int64_t user_id, const std::string& old_password,
                        const std::string& new_password);

  // The first start: when no account exists, creates "admin" (role admin)
  // and "kasir" (role kasir) with random 12-character passwords (none is
  // built into the program) and writes both passwords to
  // <folder>/initial-passwords.txt, readable by the owner only (0600), then
  // logs where they are. Creates no account when the file cannot be written
  // (logged), and none when the passwords cannot be made or the accounts
  // cannot be stored together. Never fails the start. (first_accounts.cpp)
  void CreateFirstAccounts(const std::string& folder);

 private:
  UserRepository& users_;
};

}  // namespace dagamora
