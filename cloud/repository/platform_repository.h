// Stores as the platform sees them, across every tenant: the console's list
// with account counts, a store's details and its switch. Each function runs
// one statement in the handed transaction. Only the platform service calls
// these; nothing here is scoped by a caller's store.
#pragma once

#include <vector>

#include "cloud/models/content.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::platform_repository {

// Every store, oldest first, with its number of accounts.
Result<std::vector<StoreSummary>> ListStores(Transaction& tx);
// kNotFound when absent.
Result<StoreSummary> GetStore(Transaction& tx, int64_t tenant_id);
// `changed` tells whether the store exists.
Status UpdateDetails(Transaction& tx, int64_t tenant_id, const std::string& name,
                     const std::string& address, const std::string& phone, int64_t* changed);
// Flips the store's active flag; `changed` tells whether the store exists.
Status ToggleActive(Transaction& tx, int64_t tenant_id, int64_t* changed);
// Ends every sign-in of the store.
Status RevokeStoreTokens(Transaction& tx, int64_t tenant_id);

}  // namespace dagamora::cloud::platform_repository
