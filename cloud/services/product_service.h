// A store's catalogue. Anyone of the store lists it; only the administrator
// changes it (kForbidden otherwise). An update replaces the whole record;
// given the updated_at the caller read, it is refused when the record changed
// since (a sale, a stock move or another edit), so absolute stock counts read
// earlier never undo them. Stock changes of an update are written as
// "ADJUSTMENT" movements whose quantity is positive and whose places give the
// direction (a correction downwards is RAK or GUDANG to SYSTEM). A stock move
// is relative: it adds to and takes from the counts as they are when it runs.
// Delete hides a product that has sales, so the reports keep it, and removes
// one that has none.
//
// updated_at is the record's version as well as its time: every change sets
// it to max(now, previous + 1), so two changes within one second still differ
// (it may then run a few seconds ahead of the clock).
//
// Errors: kInvalid for a rule broken (name empty, a price or stock below 0,
// a move quantity below 1), kConflict for a barcode the store already uses,
// a stale update or a move the source place cannot cover, kNotFound for an
// id that is not one of the store's visible products.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <optional>
#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

// What a client may set; ids and times are never taken from it.
struct ProductInput {
  std::string barcode;  // empty: an in-store barcode is made
  std::string name;
  Money cost_price = 0, selling_price = 0;
  int64_t shelf_stock = 0, warehouse_stock = 0;
};

enum class StockDirection {
  kWarehouseToShelf,     // "G->R", a "MUTATION" GUDANG to RAK
  kShelfToWarehouse,     // "R->G", a "MUTATION" RAK to GUDANG
  kSupplierToWarehouse,  // "SUP->G", a "PURCHASE" SUPPLIER to GUDANG
};

inline constexpr const char* kStaleProduct = "Data produk sudah berubah, muat ulang halaman";

class ProductService {
 public:
  explicit ProductService(Database& db, Clock clock = SystemClock());

  // By name.
  Result<std::vector<Product>> List(const AuthContext& ctx);
  Result<Product> Create(const AuthContext& ctx, const ProductInput& input);
  // `seen_updated_at`: the record's updated_at as the caller read it
  // (epoch seconds); nullopt skips the check.
  Result<Product> Update(const AuthContext& ctx, int64_t product_id, const ProductInput& input,
                         std::optional<int64_t> seen_updated_at = std::nullopt);
  // Moves `quantity` units in one transaction and writes the movement.
  Result<Product> MoveStock(const AuthContext& ctx, int64_t product_id, StockDirection direction,
                            int64_t quantity);
  Status Delete(const AuthContext& ctx, int64_t product_id);

 private:
  Database& db_;
  Clock clock_;
};

// The movements that take a product from `before` to `after` stock counts.
std::vector<StockMutation> StockChanges(int64_t shelf_before, int64_t warehouse_before,
                                        int64_t shelf_after, int64_t warehouse_after);

}  // namespace dagamora::cloud
