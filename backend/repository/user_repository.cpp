#include "backend/repository/user_repository.h"

namespace dagamora {
namespace {

User ReadUser(Row& row) {
  User user;
  user.id = row.Int(0);
  user.username = row.Text(1);
  user.password = row.Text(2);
  user.role = row.Text(3);
  return user;
}

}  // namespace

Result<User> UserRepository::FindByUsername(const std::string& username, Transaction* tx) {
  User user;
  RETURN_IF_ERROR(db_->QueryRow(tx,
                                "SELECT id, username, password, role FROM users WHERE username = ?",
                                {username}, [&](Row& row) { user = ReadUser(row); }));
  return user;
}

Result<User> UserRepository::FindByID(int64_t id, Transaction* tx) {
  User user;
  RETURN_IF_ERROR(db_->QueryRow(tx, "SELECT id, username, password, role FROM users WHERE id = ?",
                                {id}, [&](Row& row) { user = ReadUser(row); }));
  return user;
}

Result<std::vector<User>> UserRepository::GetAllUsers(Transaction* tx) {
  std::vector<User> users;
  RETURN_IF_ERROR(db_->Query(tx, "SELECT id, username, password, role FROM users ORDER BY username",
                             {}, [&](Row& row) { users.push_back(ReadUser(row)); }));
  return users;
}

Status UserRepository::Create(const User& user, Transaction* tx) {
  return db_
      ->Exec(tx, "INSERT INTO users (username, password, role) VALUES (?, ?, ?)",
             {user.username, user.password, user.role})
      .status();
}

Status UserRepository::Update(const User& user, Transaction* tx) {
  if (!user.password.empty()) {
    return db_
        ->Exec(tx, "UPDATE users SET username = ?, password = ?, role = ? WHERE id = ?",
               {user.username, user.password, user.role, user.id})
        .status();
  }
  return db_
      ->Exec(tx, "UPDATE users SET username = ?, role = ? WHERE id = ?",
             {user.username, user.role, user.id})
      .status();
}

Status UserRepository::UpdatePassword(int64_t id, const std::string& hash, Transaction* tx) {
  return db_->Exec(tx, "UPDATE users SET password = ? WHERE id = ?", {hash, id}).status();
}

Status UserRepository::Delete(int64_t id, Transaction* tx) {
  return db_->Exec(tx, "DELETE FROM users WHERE id = ?", {id}).status();
}

}  // namespace dagamora
