// A store's catalogue. Anyone of the store lists it; only the administrator
// changes it (kForbidden otherwise). An update replaces the whole record
// (the last write wins), and every stock change is written as "ADJUSTMENT"
// movements whose quantity is positive and whose places give the direction
// (a move from warehouse to shelf is GUDANG to RAK; a correction downwards is
// RAK or GUDANG to SYSTEM). Delete hides a product that has sales, so the
// reports keep it, and removes one that has none.
//
// Errors: kInvalid for a rule broken (name empty, a price or stock below 0),
// kConflict for a barcode the store already uses, kNotFound for an id that
// is not one of the store's visible products.
//
// Thread safety: safe for concurrent use.
#pragma once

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

class ProductService {
 public:
  explicit ProductService(Database& db, Clock clock = SystemClock());

  // By name.
  Result<std::vector<Product>> List(const AuthContext& ctx);
  Result<Product> Create(const AuthContext& ctx, const ProductInput& input);
  Result<Product> Update(const AuthContext& ctx, int64_t product_id, const ProductInput& input);
  Status Delete(const AuthContext& ctx, int64_t product_id);

 private:
  Database& db_;
  Clock clock_;
};

// The movements that take a product from `before` to `after` stock counts.
std::vector<StockMutation> StockChanges(int64_t shelf_before, int64_t warehouse_before,
                                        int64_t shelf_after, int64_t warehouse_after);

}  // namespace dagamora::cloud
