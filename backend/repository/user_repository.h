// Reads and writes the `users` table. One statement per method; each joins
// `tx` when given one.
#pragma once

#include <memory>
#include <vector>

#include "backend/database/database.h"
#include "backend/models/user.h"

namespace dagamora {

class UserRepository {
 public:
  explicit UserRepository(std::shared_ptr<Database> db) : db_(std::move(db)) {}

  // A write transaction for several statements that belong together.
  Result<Transaction> Begin() { return db_->Begin(Database::Mode::kWrite); }

  // id, username, password (the stored hash), role. None: the no-rows error.
  Result<User> FindByUsername(const std::string& username, Transaction* tx = nullptr);
  Result<User> FindByID(int64_t id, Transaction* tx = nullptr);
  // Every user, ordered by username.
  Result<std::vector<User>> GetAllUsers(Transaction* tx = nullptr);
  Status Create(const User& user, Transaction* tx = nullptr);
  // Sets username and role, and the password too when it is not empty.
  Status Update(const User& user, Transaction* tx = nullptr);
  Status UpdatePassword(int64_t id, const std::string& hash, Transaction* tx = nullptr);
  // Orders, shifts and ledger entries that name the user stay.
  Status Delete(int64_t id, Transaction* tx = nullptr);

 private:
  std::shared_ptr<Database> db_;
};

}  // namespace dagamora
