// Sign-in tokens, stored only as the SHA-256 of the token. Each function runs
// one statement in the handed transaction.
#pragma once

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::token_repository {

// What a token stands for, with the state of its user and store.
struct TokenOwner {
  int64_t token_id = 0;
  int64_t tenant_id = 0;
  int64_t expires_at = 0;
  bool revoked = false;
  User user;
  bool user_deleted = false;
  bool tenant_active = true;  // true for the platform's accounts
  std::string time_zone;      // the store's; empty for the platform's accounts
};

Status Insert(Transaction& tx, int64_t tenant_id, int64_t user_id, const std::string& token_hash,
              int64_t expires_at, int64_t now);
// The only lookup without a tenant: the token is how the tenant is found.
// kNotFound for an unknown hash.
Result<TokenOwner> FindByHash(Transaction& tx, const std::string& token_hash);
Status Extend(Transaction& tx, int64_t tenant_id, int64_t token_id, int64_t expires_at);
Status Revoke(Transaction& tx, int64_t tenant_id, const std::string& token_hash);
Status RevokeAllOfUser(Transaction& tx, int64_t tenant_id, int64_t user_id);

}  // namespace dagamora::cloud::token_repository
