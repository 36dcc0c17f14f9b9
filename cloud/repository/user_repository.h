// A store's user accounts. Each function runs one statement in the handed
// transaction, scoped by tenant_id (0 for the platform's accounts). Deleted
// users are kept, marked, so that reports still name them.
#pragma once

#include <vector>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::user_repository {

// The new id; kConflict when the store already has that username.
Result<int64_t> Insert(Transaction& tx, int64_t tenant_id, const std::string& username,
                       const std::string& password_hash, const std::string& role, int64_t now);
// kNotFound when absent or deleted.
Result<User> Get(Transaction& tx, int64_t tenant_id, int64_t user_id);
Result<User> GetByUsername(Transaction& tx, int64_t tenant_id, const std::string& username);
// By username.
Result<std::vector<User>> List(Transaction& tx, int64_t tenant_id);
// `changed` tells whether the user existed; kConflict on a taken username.
Status Update(Transaction& tx, int64_t tenant_id, int64_t user_id, const std::string& username,
              const std::string& role, int64_t* changed);
Status UpdatePassword(Transaction& tx, int64_t tenant_id, int64_t user_id,
                      const std::string& password_hash);
Status MarkDeleted(Transaction& tx, int64_t tenant_id, int64_t user_id, int64_t* changed);

}  // namespace dagamora::cloud::user_repository
