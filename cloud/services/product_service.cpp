/*
 * Keeps a store's product catalogue and its shelf and warehouse stock. Create, Update and
 * MoveStock each change a product in one transaction and record stock movement rows for the
 * change. StockChanges turns before and after counts into ADJUSTMENT movements, while MoveStock
 * writes one MUTATION or PURCHASE. WriteChanges stamps movements with product, reference, user and
 * time. List needs a store user and the writes need an admin.
 */
#include "cloud/services/product_service.h"

#include <algorithm>

#include "cloud/import/ean13.h"
#include "cloud/repository/product_repository.h"
#include "cloud/repository/stock_mutation_repository.h"

namespace dagamora::cloud {
namespace {

constexpr const char* kShelf = "RAK";
constexpr const char* kWarehouse = "GUDANG";
constexpr const char* kSystem = "SYSTEM";
constexpr const char* kSupplier = "SUPPLIER";
// Far below the 64-bit limit, so the stock arithmetic cannot overflow.
constexpr int64_t kMaxMoveQuantity = 1'000'000'000;
constexpr int kBarcodeAttempts = 5;

// Limits are byte lengths from size(); the barcode's format is not checked here.
Status CheckInput(const ProductInput& p) {
  auto invalid = [](const char* m) { return Status::Error(StatusCode::kInvalid, m); };
  if (p.name.empty()) return invalid("Nama produk wajib diisi");
  if (p.name.size() > 200) return invalid("Nama produk terlalu panjang");
  if (p.barcode.size() > 64) return invalid("Barcode terlalu panjang");
  if (p.cost_price < 0 || p.selling_price < 0) return invalid("Harga tidak boleh negatif");
  if (p.shelf_stock < 0 || p.warehouse_stock < 0) return invalid("Stok tidak boleh negatif");
  return Status::Ok();
}

// Any kConflict becomes the barcode message; other codes, Ok included, pass unchanged.
Status BarcodeTaken(const Status& status) {
  if (status.code() != StatusCode::kConflict) return status;
  return Status::Error(StatusCode::kConflict, "Barcode sudah dipakai produk lain");
}

Product FromInput(const ProductInput& input) {
  Product p;
  p.barcode = input.barcode;
  p.name = input.name;
  p.cost_price = input.cost_price;
  p.selling_price = input.selling_price;
  p.shelf_stock = input.shelf_stock;
  p.warehouse_stock = input.warehouse_stock;
  return p;
}

// The list is taken by value and each entry is filled in before its insert; an empty list writes
// nothing.
Status WriteChanges(Transaction& tx, const AuthContext& ctx, int64_t product_id,
                    std::vector<StockMutation> changes, const char* reference, int64_t now) {
  for (StockMutation& m : changes) {
    m.product_id = product_id;
    m.reference = reference;
    m.user_id = ctx.user_id;
    m.created_at = now;
    RETURN_IF_ERROR(stock_mutation_repository::Insert(tx, ctx.tenant_id, m));
  }
  return Status::Ok();
}

}  // namespace

// Example: shelf 10 to 15 and warehouse 20 to 12 gives shelf +5 and warehouse -8. That yields
// GUDANG to RAK 5, then GUDANG to SYSTEM 3. Unchanged counts give an empty list.
std::vector<StockMutation> StockChanges(int64_t shelf_before, int64_t warehouse_before,
                                        int64_t shelf_after, int64_t warehouse_after) {
  int64_t shelf = shelf_after - shelf_before;
  int64_t warehouse = warehouse_after - warehouse_before;
  std::vector<StockMutation> changes;
  auto add = [&](const char* from, const char* to, int64_t quantity) {
    if (quantity <= 0) return;
    StockMutation m;
    m.type = "ADJUSTMENT";
    m.from_location = from;
    m.to_location = to;
    m.quantity = quantity;
    changes.push_back(m);
  };
  // What one place gains and the other loses is a move between them.
  if (shelf > 0 && warehouse < 0) {
    int64_t moved = std::min(shelf, -warehouse);
    add(kWarehouse, kShelf, moved);
    shelf -= moved;
    warehouse += moved;
  } else if (shelf < 0 && warehouse > 0) {
    int64_t moved = std::min(-shelf, warehouse);
    add(kShelf, kWarehouse, moved);
    shelf += moved;
    warehouse -= moved;
  }
  // add skips quantities of zero or less, so each pair below writes at most one movement for its
  // place.
  add(kSystem, kShelf, shelf);
  add(kShelf, kSystem, -shelf);
  add(kSystem, kWarehouse, warehouse);
  add(kWarehouse, kSystem, -warehouse);
  return changes;
}

ProductService::ProductService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<std::vector<Product>> ProductService::List(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  std::vector<Product> products;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<Product>> found = product_repository::List(tx, ctx.tenant_id);
    if (!found.ok()) return found.status();
    products = std::move(*found);
    return Status::Ok();
  }));
  return products;
}

Result<Product> ProductService::Create(const AuthContext& ctx, const ProductInput& input) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  RETURN_IF_ERROR(CheckInput(input));
  Product product = FromInput(input);
  // Only an empty barcode is generated; a given one is used as it is.
  bool generated = product.barcode.empty();
  Status status;
  for (int attempt = 0; attempt < kBarcodeAttempts; ++attempt) {
    if (generated) {
      // The unique index decides; a clash (one in ten billion) makes another.
      Result<std::string> barcode = GenerateStoreEan13([](std::string_view) { return false; });
      if (!barcode.ok()) return barcode.status();
      product.barcode = *barcode;
    }
    // Each attempt is its own transaction, so a clash leaves neither the product row nor its
    // opening stock movements behind.
    status = RunInTransaction(db_, [&](Transaction& tx) -> Status {
      int64_t now = clock_();
      Result<int64_t> id = product_repository::Insert(tx, ctx.tenant_id, product, now);
      if (!id.ok()) return id.status();
      product.id = *id;
      product.created_at = product.updated_at = now;
      return WriteChanges(tx, ctx, product.id,
                          StockChanges(0, 0, product.shelf_stock, product.warehouse_stock),
                          "Stok awal", now);
    });
    // A made barcode that clashes is made again; a given one is refused.
    if (!(generated && status.code() == StatusCode::kConflict)) break;
  }
  // A conflict left after the loop, from a given barcode or five generated clashes, is answered
  // with the barcode message.
  RETURN_IF_ERROR(BarcodeTaken(status));
  return product;
}

Result<Product> ProductService::Update(const AuthContext& ctx, int64_t product_id,
                                       const ProductInput& input,
                                       std::optional<int64_t> seen_updated_at) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  RETURN_IF_ERROR(CheckInput(input));
  Product product = FromInput(input);
  product.id = product_id;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    Result<Product> before = product_repository::GetForUpdate(tx, ctx.tenant_id, product_id);
    if (!before.ok()) return before.status();
    // An absent seen_updated_at skips this check; a present one must equal the locked row's value
    // or the edit is refused.
    if (seen_updated_at && *seen_updated_at != before->updated_at) {
      return Status::Error(StatusCode::kConflict, kStaleProduct);
    }
    // An empty barcode keeps the product's current one instead of clearing it.
    if (product.barcode.empty()) product.barcode = before->barcode;
    RETURN_IF_ERROR(BarcodeTaken(product_repository::Update(tx, ctx.tenant_id, product, now)));
    product.created_at = before->created_at;
    // Example: stored updated_at 1000 and now 1000 gives 1001, so a second edit within the same
    // second still changes the value a client compares against.
    product.updated_at = std::max(now, before->updated_at + 1);  // as written, the row being locked
    // Movements are worked out from the locked row's counts, so they describe exactly what this
    // update replaced.
    return WriteChanges(tx, ctx, product_id,
                        StockChanges(before->shelf_stock, before->warehouse_stock,
                                     product.shelf_stock, product.warehouse_stock),
                        "Ubah produk", now);
  }));
  return product;
}

Result<Product> ProductService::MoveStock(const AuthContext& ctx, int64_t product_id,
                                          StockDirection direction, int64_t quantity) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  if (quantity < 1) return Status::Error(StatusCode::kInvalid, "Jumlah mutasi minimal 1");
  if (quantity > kMaxMoveQuantity) {
    return Status::Error(StatusCode::kInvalid, "Jumlah mutasi terlalu besar");
  }
  StockMutation m;
  m.quantity = quantity;
  int64_t shelf = 0, warehouse = 0;
  const char* shortage = "";
  // Only the two moves between shelf and warehouse can run short; a supplier purchase only adds to
  // the warehouse, with shelf 0.
  switch (direction) {
    case StockDirection::kWarehouseToShelf:
      m.type = "MUTATION", m.from_location = kWarehouse, m.to_location = kShelf;
      shelf = quantity, warehouse = -quantity;
      shortage = "Stok gudang tidak mencukupi!";
      break;
    case StockDirection::kShelfToWarehouse:
      m.type = "MUTATION", m.from_location = kShelf, m.to_location = kWarehouse;
      shelf = -quantity, warehouse = quantity;
      shortage = "Stok rak tidak mencukupi!";
      break;
    case StockDirection::kSupplierToWarehouse:
      m.type = "PURCHASE", m.from_location = kSupplier, m.to_location = kWarehouse;
      warehouse = quantity;
      break;
  }
  Product product;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    // The check and the change are one statement, so a sale or another move
    // running at the same time is counted, never overwritten.
    Result<std::optional<Product>> moved =
        product_repository::AddStock(tx, ctx.tenant_id, product_id, shelf, warehouse, now);
    if (!moved.ok()) return moved.status();
    // An empty result means the product is missing or the stock is short. Get tells them apart by
    // answering its own error for a missing product, and kConflict with the shortage message
    // otherwise.
    if (!*moved) {
      Result<Product> exists = product_repository::Get(tx, ctx.tenant_id, product_id);
      if (!exists.ok()) return exists.status();
      return Status::Error(StatusCode::kConflict, shortage);
    }
    // The answered product is the row as AddStock left it, including changes made by other writers
    // at the same time.
    product = std::move(**moved);
    return WriteChanges(
        tx, ctx, product_id, {m},
        direction == StockDirection::kSupplierToWarehouse ? "Pembelian supplier" : "Mutasi stok",
        now);
  }));
  return product;
}

Status ProductService::Delete(const AuthContext& ctx, int64_t product_id) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  return RunInTransaction(db_, [&](Transaction& tx) -> Status {
    Result<Product> product = product_repository::GetForUpdate(tx, ctx.tenant_id, product_id);
    if (!product.ok()) return product.status();
    // A product with sales is hidden and kept; otherwise its movements are removed before the
    // product row itself.
    Result<bool> sold = product_repository::HasSales(tx, ctx.tenant_id, product_id);
    if (!sold.ok()) return sold.status();
    if (*sold) return product_repository::Hide(tx, ctx.tenant_id, product_id, clock_());
    RETURN_IF_ERROR(stock_mutation_repository::DeleteOfProduct(tx, ctx.tenant_id, product_id));
    return product_repository::Delete(tx, ctx.tenant_id, product_id);
  });
}

}  // namespace dagamora::cloud
