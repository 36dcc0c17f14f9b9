// A store's settings row (one per tenant). Each function runs one statement
// in the handed transaction. The store's name, address, phone and receipt
// text are not here: they live on the tenant (tenant_repository).
#pragma once

#include <optional>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::settings_repository {

// The defaults, unless the row exists (then nothing changes).
Status InsertDefault(Transaction& tx, int64_t tenant_id, int64_t now);
// nullopt when the store has no row yet. The store fields stay empty.
Result<std::optional<Settings>> Get(Transaction& tx, int64_t tenant_id);
// Every field of the row.
Status Update(Transaction& tx, int64_t tenant_id, const Settings& settings, int64_t now);
Status UpdateBridgeToken(Transaction& tx, int64_t tenant_id, const std::string& bridge_token,
                         int64_t now);
Status UpdateTaxRate(Transaction& tx, int64_t tenant_id, int64_t tax_rate_hundredths, int64_t now);

}  // namespace dagamora::cloud::settings_repository
