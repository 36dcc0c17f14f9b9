// The catalogue: products, categories, stock movements, and the two bulk
// loads (a list of products from the page, and a spreadsheet).
//
// Rules of its own:
//   - editing a product records an "ADJUSTMENT" movement for each stock level
//     it changes, in the same transaction as the edit: the edit and its
//     movements are stored together or not at all;
//   - the spreadsheet import upserts products by barcode and records the
//     stock it adds or removes as "PURCHASE" movements, each row on its own
//     (see ImportExcel).
// Everything else passes straight to the repositories.
//
// Thread safety: stateless; safe from any thread. An import shares the
// database with sales running at the same time (see BatchWriter).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/database/batch_writer.h"
#include "backend/database/database.h"
#include "backend/models/product.h"
#include "backend/repository/category_repository.h"
#include "backend/repository/product_repository.h"

namespace dagamora {

class ProductService {
 public:
  ProductService(std::shared_ptr<Database> db, ProductRepository& products,
                 CategoryRepository& categories, BatchWriter::Options batches = {})
      : db_(std::move(db)), products_(products), categories_(categories), batches_(batches) {}

  Result<std::vector<Product>> GetProducts() { return products_.GetAll(); }
  Status CreateProduct(const Product& product) { return products_.Create(product); }
  // Records "ADJUSTMENT" movements from "SYSTEM" to "RAK" ("Koreksi Manual
  // Rak") and to "GUDANG" ("Koreksi Manual Gudang") for the stock levels that
  // differ from the stored ones, then sets every field, all in one
  // transaction. An id that does not exist changes nothing and succeeds.
  Status UpdateProduct(const Product& product);
  // Sets every field with no movement.
  Status UpdateProductStock(const Product& product) { return products_.Update(product); }
  Status DeleteProduct(int64_t id) { return products_.Delete(id); }
  Result<std::vector<Category>> GetCategories() { return categories_.GetAll(); }
  Result<std::vector<StockMutation>> GetStockMutations() { return products_.GetMutations(); }
  // Stores the movement only; stock levels do not change.
  Status RecordStockMutation(const StockMutation& mutation) {
    return products_.RecordMutation(mutation);
  }

  // Inserts the products in list order and stops at the first that fails,
  // returning its error; the products before it stay. No movements.
  Status BulkImport(const std::vector<Product>& products);

  // Imports the spreadsheet at `path`: the first sheet (in workbook order)
  // that yields a product is read, header row skipped, columns A to F as
  // name, barcode, cost price, selling price, shelf stock and warehouse
  // stock. Calls `progress` with the percentage read (0 to 100) at every
  // fifth row and the last, on the calling thread; `progress` may be empty.
  //
  // Each row stands on its own: its upsert and movements are stored together
  // or, when one of them fails, not at all, and rows stored before a failing
  // row stay. Succeeds when at least one row was stored; otherwise fails with
  // "gagal membuka file: ...", "file Excel tidak memiliki sheet",
  // "database error: ..." (the last row's error) or "tidak ada data produk
  // valid yang ditemukan. Pastikan Nama Produk ada di kolom A baris ke-2 dst".
  // When the database itself fails under a batch (disk full, I/O error), the
  // import stops with "database error: ..."; rows committed before stay.
  using ImportProgress = std::function<void(int percent)>;
  Status ImportExcel(const std::string& path, const ImportProgress& progress = {});

 private:
  Status ImportRow(const Product& product, Transaction& tx);

  std::shared_ptr<Database> db_;
  ProductRepository& products_;
  CategoryRepository& categories_;
  BatchWriter::Options batches_;
};

}  // namespace dagamora
