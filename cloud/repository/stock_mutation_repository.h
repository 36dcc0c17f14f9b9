// A store's stock movements. Each function runs one statement in the handed
// transaction, scoped by tenant_id.
#pragma once

#include <vector>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::stock_mutation_repository {

Status Insert(Transaction& tx, int64_t tenant_id, const StockMutation& mutation);
// Every movement in one statement (callers keep batches to a few hundred).
Status InsertMany(Transaction& tx, int64_t tenant_id, const std::vector<StockMutation>& mutations);
// The movements made in [from, to), newest first, with the product's name
// and the user's name.
Result<std::vector<StockMutation>> List(Transaction& tx, int64_t tenant_id, int64_t from,
                                        int64_t to);
// Removes a product's movements (when the product itself is removed).
Status DeleteOfProduct(Transaction& tx, int64_t tenant_id, int64_t product_id);

}  // namespace dagamora::cloud::stock_mutation_repository
