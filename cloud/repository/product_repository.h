// A store's catalogue. Each function runs one statement in the handed
// transaction, scoped by tenant_id. Changes that take the time move
// updated_at to max(now, updated_at + 1), so it also tells changes apart
// that fall in one second. Hidden (deleted) products stay for the
// reports and are never listed, read or sold.
#pragma once

#include <optional>
#include <vector>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::product_repository {

// The visible products by name.
Result<std::vector<Product>> List(Transaction& tx, int64_t tenant_id);
// kNotFound when absent, hidden or another store's.
Result<Product> Get(Transaction& tx, int64_t tenant_id, int64_t product_id);
// Reads the product and locks its row until the transaction ends, so a
// read-modify-write of its stock cannot interleave with another.
Result<Product> GetForUpdate(Transaction& tx, int64_t tenant_id, int64_t product_id);
// The visible product with `barcode`, its row locked as GetForUpdate; kNotFound
// when the store has none.
Result<Product> GetByBarcodeForUpdate(Transaction& tx, int64_t tenant_id,
                                      const std::string& barcode);
// Barcodes of the store's visible products.
Result<std::vector<std::string>> ListBarcodes(Transaction& tx, int64_t tenant_id);
// Inserts every product in one statement (callers keep batches to a few
// hundred); answers their ids in the order given. kConflict when a barcode
// is taken.
Result<std::vector<int64_t>> InsertMany(Transaction& tx, int64_t tenant_id,
                                        const std::vector<Product>& products, int64_t now);
// The new id; kConflict when the store has a visible product with that barcode.
Result<int64_t> Insert(Transaction& tx, int64_t tenant_id, const Product& product, int64_t now);
// Every field but the id and the times; kConflict on a taken barcode.
Status Update(Transaction& tx, int64_t tenant_id, const Product& product, int64_t now);
// Takes `quantity` off the shelf when the shelf holds it: `changed` is 1
// then, else 0 (and nothing changes).
Status TakeFromShelf(Transaction& tx, int64_t tenant_id, int64_t product_id, int64_t quantity,
                     int64_t now, int64_t* changed);
// Adds the two deltas (either may be negative) in one statement, only when
// neither count falls below 0: the product as changed, or nullopt when it
// would (or the product is absent, hidden or another store's).
Result<std::optional<Product>> AddStock(Transaction& tx, int64_t tenant_id, int64_t product_id,
                                        int64_t shelf_delta, int64_t warehouse_delta, int64_t now);
Result<bool> HasSales(Transaction& tx, int64_t tenant_id, int64_t product_id);
Status Hide(Transaction& tx, int64_t tenant_id, int64_t product_id, int64_t now);
Status Delete(Transaction& tx, int64_t tenant_id, int64_t product_id);

}  // namespace dagamora::cloud::product_repository
