// Stores (tenants). Each function runs one statement in the handed
// transaction. Lookups by slug serve sign-in, the only entry without a token.
#pragma once

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::tenant_repository {

// The new store's id; kConflict when the slug is taken.
Result<int64_t> Insert(Transaction& tx, const Tenant& tenant);
// kNotFound when absent.
Result<Tenant> Get(Transaction& tx, int64_t tenant_id);
Result<Tenant> GetBySlug(Transaction& tx, const std::string& slug);
Status UpdateProfile(Transaction& tx, int64_t tenant_id, const std::string& name,
                     const std::string& address, const std::string& phone,
                     const std::string& receipt_text);
Status MarkSetupDone(Transaction& tx, int64_t tenant_id);
Status SetActive(Transaction& tx, int64_t tenant_id, bool active);

}  // namespace dagamora::cloud::tenant_repository
