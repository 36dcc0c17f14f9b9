/*
 * Reads and writes user accounts, filtered by tenant_id. Get, GetByUsername, List, Update and
 * MarkDeleted skip rows whose deleted flag is set. Reads share kColumns and Read, which maps a row
 * by position; ReadOne passes a QueryOne error through unchanged. Deleting only sets the flag, so
 * the row and its id remain.
 */
#include "cloud/repository/user_repository.h"

namespace dagamora::cloud::user_repository {
namespace {

// This column order is the index order Read uses.
constexpr const char* kColumns =
    "SELECT id, tenant_id, username, role, password_hash, created_at FROM users ";

User Read(const Rows& rows, size_t r) {
  User u;
  u.id = rows.Int(r, 0);
  u.tenant_id = rows.Int(r, 1);
  u.username = rows.Text(r, 2);
  u.role = rows.Text(r, 3);
  u.password_hash = rows.Text(r, 4);
  u.created_at = rows.Int(r, 5);
  return u;
}

// Row 0 is read only when QueryOne succeeded, so a lookup with no row returns that status instead.
Result<User> ReadOne(Result<Rows> rows) {
  if (!rows.ok()) return rows.status();
  return Read(*rows, 0);
}

}  // namespace

Result<int64_t> Insert(Transaction& tx, int64_t tenant_id, const std::string& username,
                       const std::string& password_hash, const std::string& role, int64_t now) {
  return tx.Insert(
      "INSERT INTO users (tenant_id, username, password_hash, role, created_at) "
      "VALUES ($1, $2, $3, $4, $5) RETURNING id",
      {tenant_id, username, password_hash, role, now});
}

Result<User> Get(Transaction& tx, int64_t tenant_id, int64_t user_id) {
  return ReadOne(
      tx.QueryOne(std::string(kColumns) + "WHERE tenant_id = $1 AND id = $2 AND deleted = 0",
                  {tenant_id, user_id}, "Pengguna tidak ditemukan"));
}

Result<User> GetByUsername(Transaction& tx, int64_t tenant_id, const std::string& username) {
  return ReadOne(
      tx.QueryOne(std::string(kColumns) + "WHERE tenant_id = $1 AND username = $2 AND deleted = 0",
                  {tenant_id, username}, "Pengguna tidak ditemukan"));
}

Result<std::vector<User>> List(Transaction& tx, int64_t tenant_id) {
  // Users with the same username are ordered by id, so the listing order is stable.
  Result<Rows> rows =
      tx.Query(std::string(kColumns) + "WHERE tenant_id = $1 AND deleted = 0 ORDER BY username, id",
               {tenant_id});
  if (!rows.ok()) return rows.status();
  std::vector<User> users;
  for (size_t r = 0; r < rows->size(); ++r) users.push_back(Read(*rows, r));
  return users;
}

Status Update(Transaction& tx, int64_t tenant_id, int64_t user_id, const std::string& username,
              const std::string& role, int64_t* changed) {
  // Because of the deleted filter, a deleted user reports 0 in changed, the same as an absent one.
  return tx.Exec(
      "UPDATE users SET username = $3, role = $4 WHERE tenant_id = $1 AND id = $2 AND deleted = 0",
      {tenant_id, user_id, username, role}, changed);
}

Status UpdatePassword(Transaction& tx, int64_t tenant_id, int64_t user_id,
                      const std::string& password_hash) {
  return tx.Exec("UPDATE users SET password_hash = $3 WHERE tenant_id = $1 AND id = $2",
                 {tenant_id, user_id, password_hash});
}

Status MarkDeleted(Transaction& tx, int64_t tenant_id, int64_t user_id, int64_t* changed) {
  // The deleted = 0 filter makes a repeat call change nothing, so changed is 1 only on the first
  // call.
  return tx.Exec("UPDATE users SET deleted = 1 WHERE tenant_id = $1 AND id = $2 AND deleted = 0",
                 {tenant_id, user_id}, changed);
}

}  // namespace dagamora::cloud::user_repository
