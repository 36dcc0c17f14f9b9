/*
 * Reads and changes a store's products, where deleted = 1 marks a hidden row. Every read and stock
 * change filters on deleted = 0. kColumns and Read give all returning queries one column order.
 * Edits go through NextVersion so updated_at always rises past its previous value. Stock changes
 * are conditional UPDATEs that refuse to go below zero rather than read-then-write. HasSales
 * reports whether any order line names a product; Hide sets the flag, while Delete removes the
 * row.
 */
#include "cloud/repository/product_repository.h"

#include <unordered_map>

namespace dagamora::cloud::product_repository {
namespace {

constexpr const char* kColumns =
    "id, barcode, name, cost_price, selling_price, shelf_stock, warehouse_stock, created_at, "
    "updated_at";

Product Read(const Rows& rows, size_t r) {
  Product p;
  p.id = rows.Int(r, 0);
  p.barcode = rows.Text(r, 1);
  p.name = rows.Text(r, 2);
  p.cost_price = rows.Int(r, 3);
  p.selling_price = rows.Int(r, 4);
  p.shelf_stock = rows.Int(r, 5);
  p.warehouse_stock = rows.Int(r, 6);
  p.created_at = rows.Int(r, 7);
  p.updated_at = rows.Int(r, 8);
  return p;
}

Result<Product> ReadOne(Result<Rows> rows) {
  if (!rows.ok()) return rows.status();
  return Read(*rows, 0);
}

// updated_at of a change at $now: strictly after the one it replaces.
std::string NextVersion(const char* now) {
  // Examples: updated_at 1000 and now 1200 give 1200; updated_at 1000 and now 1000 give 1001;
  // updated_at 1500 and now 1200 give 1501.
  return std::string("CASE WHEN updated_at >= ") + now + " THEN updated_at + 1 ELSE " + now +
         " END";
}

// One not-found message shared by Get, GetForUpdate and GetByBarcodeForUpdate.
constexpr const char* kMissing = "Produk tidak ditemukan";

}  // namespace

Result<std::vector<Product>> List(Transaction& tx, int64_t tenant_id) {
  // Adding id to the sort keeps products with equal names in a stable order.
  Result<Rows> rows = tx.Query(std::string("SELECT ") + kColumns +
                                   " FROM products WHERE tenant_id = $1 AND deleted = 0 "
                                   "ORDER BY name, id",
                               {tenant_id});
  if (!rows.ok()) return rows.status();
  std::vector<Product> products;
  products.reserve(rows->size());
  for (size_t r = 0; r < rows->size(); ++r) products.push_back(Read(*rows, r));
  return products;
}

Result<Product> Get(Transaction& tx, int64_t tenant_id, int64_t product_id) {
  return ReadOne(tx.QueryOne(std::string("SELECT ") + kColumns +
                                 " FROM products WHERE tenant_id = $1 AND id = $2 AND deleted = 0",
                             {tenant_id, product_id}, kMissing));
}

// updated_at is set to itself, so the lock does not bump the version. A hidden product reads as
// not found.
Result<Product> GetForUpdate(Transaction& tx, int64_t tenant_id, int64_t product_id) {
  // A no-op UPDATE takes the row lock on both engines (SQLite has no FOR UPDATE).
  return ReadOne(tx.QueryOne(std::string("UPDATE products SET updated_at = updated_at "
                                         "WHERE tenant_id = $1 AND id = $2 AND deleted = 0 "
                                         "RETURNING ") +
                                 kColumns,
                             {tenant_id, product_id}, kMissing));
}

Result<Product> GetByBarcodeForUpdate(Transaction& tx, int64_t tenant_id,
                                      const std::string& barcode) {
  // Same locking read, looked up by barcode. A hidden product's barcode is not found.
  return ReadOne(tx.QueryOne(std::string("UPDATE products SET updated_at = updated_at "
                                         "WHERE tenant_id = $1 AND barcode = $2 AND deleted = 0 "
                                         "RETURNING ") +
                                 kColumns,
                             {tenant_id, barcode}, kMissing));
}

Result<std::vector<std::string>> ListBarcodes(Transaction& tx, int64_t tenant_id) {
  // Hidden products are left out. No ORDER BY is given, so the order is unspecified.
  Result<Rows> rows =
      tx.Query("SELECT barcode FROM products WHERE tenant_id = $1 AND deleted = 0", {tenant_id});
  if (!rows.ok()) return rows.status();
  std::vector<std::string> barcodes;
  barcodes.reserve(rows->size());
  for (size_t r = 0; r < rows->size(); ++r) barcodes.push_back(rows->Text(r, 0));
  return barcodes;
}

Result<std::vector<int64_t>> InsertMany(Transaction& tx, int64_t tenant_id,
                                        const std::vector<Product>& products, int64_t now) {
  // An empty batch returns at once; otherwise the VALUES list would have no tuples.
  if (products.empty()) return std::vector<int64_t>();
  std::string sql =
      "INSERT INTO products (tenant_id, barcode, name, cost_price, selling_price, shelf_stock, "
      "warehouse_stock, created_at, updated_at) VALUES ";
  // $1 (tenant) and $2 (now) are shared by every tuple, and each product adds six parameters after
  // them. The first product gets $3 to $8, and with n = 8 the second gets $9 to $14.
  Params params = {tenant_id, now};
  for (size_t i = 0; i < products.size(); ++i) {
    const Product& p = products[i];
    size_t n = params.size();
    if (i > 0) sql += ", ";
    sql += "($1, $" + std::to_string(n + 1) + ", $" + std::to_string(n + 2) + ", $" +
           std::to_string(n + 3) + ", $" + std::to_string(n + 4) + ", $" + std::to_string(n + 5) +
           ", $" + std::to_string(n + 6) + ", $2, $2)";
    params.insert(params.end(), {p.barcode, p.name, p.cost_price, p.selling_price, p.shelf_stock,
                                 p.warehouse_stock});
  }
  // The order of RETURNING rows is not promised; the barcodes, unique in the
  // store, put the ids back in order.
  Result<Rows> rows = tx.Query(sql + " RETURNING id, barcode", params);
  if (!rows.ok()) return rows.status();
  std::unordered_map<std::string, int64_t> ids;
  // Maps each returned barcode to its new id.
  for (size_t r = 0; r < rows->size(); ++r) ids[rows->Text(r, 1)] = rows->Int(r, 0);
  std::vector<int64_t> ordered;
  ordered.reserve(products.size());
  for (const Product& p : products) {
    auto it = ids.find(p.barcode);
    // A product whose barcode came back without an id fails the whole call.
    if (it == ids.end()) return Status::Error("inserted product without its id: " + p.barcode);
    ordered.push_back(it->second);
  }
  return ordered;
}

Result<int64_t> Insert(Transaction& tx, int64_t tenant_id, const Product& p, int64_t now) {
  // $8 fills both created_at and updated_at, so a new product starts with the two equal.
  return tx.Insert(
      "INSERT INTO products (tenant_id, barcode, name, cost_price, selling_price, shelf_stock, "
      "warehouse_stock, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) "
      "RETURNING id",
      {tenant_id, p.barcode, p.name, p.cost_price, p.selling_price, p.shelf_stock,
       p.warehouse_stock, now});
}

Status Update(Transaction& tx, int64_t tenant_id, const Product& p, int64_t now) {
  // Updates by p.id. A missing or hidden product matches nothing, and no row count is returned.
  return tx.Exec(
      "UPDATE products SET barcode = $3, name = $4, cost_price = $5, selling_price = $6, "
      "shelf_stock = $7, warehouse_stock = $8, updated_at = " +
          NextVersion("$9") + " WHERE tenant_id = $1 AND id = $2 AND deleted = 0",
      {tenant_id, p.id, p.barcode, p.name, p.cost_price, p.selling_price, p.shelf_stock,
       p.warehouse_stock, now});
}

Status TakeFromShelf(Transaction& tx, int64_t tenant_id, int64_t product_id, int64_t quantity,
                     int64_t now, int64_t* changed) {
  // Takes stock only when enough is on the shelf. With shelf_stock 5, quantity 3 leaves 2 and sets
  // `changed` to 1, while quantity 7 matches nothing and sets it to 0.
  return tx.Exec(
      "UPDATE products SET shelf_stock = shelf_stock - $3, updated_at = " + NextVersion("$4") +
          " WHERE tenant_id = $1 AND id = $2 AND deleted = 0 AND shelf_stock >= $3",
      {tenant_id, product_id, quantity, now}, changed);
}

Result<std::optional<Product>> AddStock(Transaction& tx, int64_t tenant_id, int64_t product_id,
                                        int64_t shelf_delta, int64_t warehouse_delta, int64_t now) {
  // Both deltas are signed, and both bounds must hold. With shelf 4 and warehouse 10, moves of +6
  // and -6 return 10 and 4. A warehouse move of -11 returns nullopt and changes neither column; a
  // missing product does the same.
  Result<Rows> rows = tx.Query(
      "UPDATE products SET shelf_stock = shelf_stock + $3, "
      "warehouse_stock = warehouse_stock + $4, updated_at = " +
          NextVersion("$5") +
          " WHERE tenant_id = $1 AND id = $2 AND deleted = 0 AND shelf_stock + $3 >= 0 "
          "AND warehouse_stock + $4 >= 0 RETURNING " +
          kColumns,
      {tenant_id, product_id, shelf_delta, warehouse_delta, now});
  if (!rows.ok()) return rows.status();
  if (rows->empty()) return std::optional<Product>();
  return std::optional<Product>(Read(*rows, 0));
}

Result<bool> HasSales(Transaction& tx, int64_t tenant_id, int64_t product_id) {
  Result<Rows> rows =
      tx.Query("SELECT 1 FROM order_items WHERE tenant_id = $1 AND product_id = $2 LIMIT 1",
               {tenant_id, product_id});
  if (!rows.ok()) return rows.status();
  return !rows->empty();
}

Status Hide(Transaction& tx, int64_t tenant_id, int64_t product_id, int64_t now) {
  // There is no deleted = 0 filter, and updated_at is set straight to now rather than through
  // NextVersion.
  return tx.Exec(
      "UPDATE products SET deleted = 1, updated_at = $3 WHERE tenant_id = $1 AND id = $2",
      {tenant_id, product_id, now});
}

Status Delete(Transaction& tx, int64_t tenant_id, int64_t product_id) {
  // Removes the row outright, whether or not it was hidden.
  return tx.Exec("DELETE FROM products WHERE tenant_id = $1 AND id = $2", {tenant_id, product_id});
}

}  // namespace dagamora::cloud::product_repository
