/*
 * Stores and looks up sign-in tokens by their hash. FindByHash joins a token to its user and store
 * in one statement, so the caller can judge it from one read. The other functions insert a token,
 * move its expiry or set revoked; no function here clears revoked.
 */
#include "cloud/repository/token_repository.h"

namespace dagamora::cloud::token_repository {

Status Insert(Transaction& tx, int64_t tenant_id, int64_t user_id, const std::string& token_hash,
              int64_t expires_at, int64_t now) {
  return tx.Exec(
      "INSERT INTO tokens (tenant_id, user_id, token_hash, expires_at, created_at) "
      "VALUES ($1, $2, $3, $4, $5)",
      {tenant_id, user_id, token_hash, expires_at, now});
}

Result<TokenOwner> FindByHash(Transaction& tx, const std::string& token_hash) {
  // With the inner JOIN to users, a token whose user row is absent comes back as unknown. The LEFT
  // JOIN to tenants with COALESCE gives active 1 and an empty time zone when no tenant row
  // matches, as for tenant_id 0.
  Result<Rows> rows = tx.QueryOne(
      "SELECT k.id, k.tenant_id, k.expires_at, k.revoked, u.id, u.username, u.role, u.deleted, "
      "COALESCE(t.active, 1), COALESCE(t.time_zone, '') FROM tokens k "
      "JOIN users u ON u.id = k.user_id AND u.tenant_id = k.tenant_id "
      "LEFT JOIN tenants t ON t.id = k.tenant_id WHERE k.token_hash = $1",
      {token_hash}, "Token tidak dikenal");
  if (!rows.ok()) return rows.status();
  TokenOwner owner;
  owner.token_id = rows->Int(0, 0);
  owner.tenant_id = rows->Int(0, 1);
  owner.expires_at = rows->Int(0, 2);
  owner.revoked = rows->Bool(0, 3);
  owner.user.id = rows->Int(0, 4);
  // The user's tenant is taken from the token, which the join already required to match.
  owner.user.tenant_id = owner.tenant_id;
  owner.user.username = rows->Text(0, 5);
  owner.user.role = rows->Text(0, 6);
  owner.user_deleted = rows->Bool(0, 7);
  owner.tenant_active = rows->Bool(0, 8);
  owner.time_zone = rows->Text(0, 9);
  return owner;
}

Status Extend(Transaction& tx, int64_t tenant_id, int64_t token_id, int64_t expires_at) {
  return tx.Exec("UPDATE tokens SET expires_at = $3 WHERE tenant_id = $1 AND id = $2",
                 {tenant_id, token_id, expires_at});
}

Status Revoke(Transaction& tx, int64_t tenant_id, const std::string& token_hash) {
  return tx.Exec("UPDATE tokens SET revoked = 1 WHERE tenant_id = $1 AND token_hash = $2",
                 {tenant_id, token_hash});
}

Status RevokeAllOfUser(Transaction& tx, int64_t tenant_id, int64_t user_id) {
  return tx.Exec("UPDATE tokens SET revoked = 1 WHERE tenant_id = $1 AND user_id = $2",
                 {tenant_id, user_id});
}

}  // namespace dagamora::cloud::token_repository
