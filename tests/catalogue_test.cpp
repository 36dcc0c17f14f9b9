// The catalogue on a real database file: products, categories, stock
// movements, the edit with its adjustments, and BulkImport.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "backend/repository/category_repository.h"
#include "backend/repository/product_repository.h"
#include "backend/services/product_service.h"
#include "tests/support/first_start.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

// The seed gives "Indomie Goreng" (id 1, barcode 11111111, shelf 50,
// warehouse 100) and "Gula Pasir" (id 2, 22222222, 20 and 50).
class CatalogueTest : public ::testing::Test {
 protected:
  // Reads the row back through the repository, so assertions see what the database holds rather
  // than the value passed in.
  Product Stored(int64_t id) { return *products_.GetByID(id); }

  // Every stored movement in id order, listed or not.
  std::vector<StockMutation> AllMovements() {
    std::vector<StockMutation> out;
    // Queries the table directly instead of going through GetStockMutations, which leaves out
    // movements whose product is gone or unknown (see
    // DeletedProductsMovementsAreKeptButNotListed); the column indexes follow the SELECT order.
    EXPECT_TRUE(db_->Query(nullptr,
                           "SELECT product_id, type, from_location, to_location, quantity, "
                           "reference, created_by FROM stock_mutations ORDER BY id",
                           {},
                           [&](Row& row) {
                             StockMutation m;
                             m.product_id = row.Int(0);
                             m.type = row.Text(1);
                             m.from_location = row.Text(2);
                             m.to_location = row.Text(3);
                             m.quantity = row.Int(4);
                             m.reference = row.Text(5);
                             m.created_by = row.Int(6);
                             out.push_back(m);
                           })
                    .ok());
    return out;
  }

  // ASSERT_TRUE inside a void helper returns from the helper only, so the test goes on after a
  // failed statement; the SQL text is streamed into the failure message.
  void Exec(const std::string& sql) { ASSERT_TRUE(db_->ExecScript(sql).ok()) << sql; }

  testing::TempDir dir_;
  // Members are built in declaration order: the folder before the database, and the database
  // before the repositories and the service that share it, so this order must not change.
  std::shared_ptr<Database> db_ = *testing::FirstStart(dir_.path());
  ProductRepository products_{db_};
  CategoryRepository categories_{db_};
  ProductService service_{db_, products_, categories_};
};

// Builds a product from the fields these tests compare and leaves the rest at their defaults;
// creates pass id 0.
Product P(int64_t id, std::string name, std::string barcode, double cost, double price,
          int64_t shelf, int64_t warehouse) {
  Product p;
  p.id = id;
  p.name = std::move(name);
  p.barcode = std::move(barcode);
  p.cost_price = cost;
  p.selling_price = price;
  p.shelf_stock = shelf;
  p.warehouse_stock = warehouse;
  return p;
}

// One movement on one line, for example "1 ADJUSTMENT SYSTEM>RAK -5 'Koreksi Manual Rak' by 0", so
// a whole list can be compared with EXPECT_EQ.
std::string Describe(const StockMutation& m) {
  return std::to_string(m.product_id) + " " + m.type + " " + m.from_location + ">" + m.to_location +
         " " + std::to_string(m.quantity) + " '" + m.reference + "' by " +
         std::to_string(m.created_by);
}

std::vector<std::string> Describe(const std::vector<StockMutation>& list) {
  std::vector<std::string> out;
  for (const StockMutation& m : list) out.push_back(Describe(m));
  return out;
}

// An edit records one ADJUSTMENT per changed level, equal to new minus old: shelf 50 to 45 gives
// -5 into RAK, and warehouse 100 to 120 gives +20 into GUDANG; an unchanged level records nothing,
// and the shelf movement comes first.
TEST_F(CatalogueTest, EditingStockLevelsRecordsAdjustments) {
  struct Case {
    const char* name;
    const char* new_name;
    int64_t shelf, warehouse;
    std::vector<std::string> movements;
  } cases[] = {
      {"both levels",
       "Indomie Goreng",
       45,
       120,
       {"1 ADJUSTMENT SYSTEM>RAK -5 'Koreksi Manual Rak' by 0",
        "1 ADJUSTMENT SYSTEM>GUDANG 20 'Koreksi Manual Gudang' by 0"}},
      {"shelf only",
       "Indomie Goreng",
       60,
       100,
       {"1 ADJUSTMENT SYSTEM>RAK 10 'Koreksi Manual Rak' by 0"}},
      {"name only", "Indomie Goreng Jumbo", 50, 100, {}},
  };
  for (const Case& c : cases) {
    // Resets product 1 to 50 on the shelf and 100 in the warehouse without recording anything, so
    // each case starts from the same levels.
    ASSERT_TRUE(
        service_.UpdateProductStock(P(1, "Indomie Goreng", "11111111", 2500, 3500, 50, 100)).ok());
    // Clears the movements so that the comparison sees only those of this case's edit.
    Exec("DELETE FROM stock_mutations");
    Status status =
        service_.UpdateProduct(P(1, c.new_name, "11111111", 2600, 3600, c.shelf, c.warehouse));
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(Describe(AllMovements()), c.movements) << c.name;
    Product p = Stored(1);
    EXPECT_EQ(p.name, c.new_name) << c.name;
    EXPECT_EQ(p.cost_price, 2600) << c.name;
    EXPECT_EQ(p.shelf_stock, c.shelf) << c.name;
    EXPECT_EQ(p.warehouse_stock, c.warehouse) << c.name;
  }
  // The list names the product as it is now, newest first.
  ASSERT_TRUE(service_.UpdateProduct(P(1, "Mi Goreng", "11111111", 1, 1, 44, 100)).ok());
  // The last case left the shelf at 50, so the edit to 44 records one movement of -6 and none for
  // the unchanged warehouse.
  Result<std::vector<StockMutation>> listed = service_.GetStockMutations();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].product_name, "Mi Goreng");
  EXPECT_EQ((*listed)[0].quantity, -6);
  // Twenty characters fit exactly "YYYY-MM-DDTHH:MM:SSZ", a UTC time with no fraction.
  EXPECT_EQ((*listed)[0].created_at.size(), 20u) << (*listed)[0].created_at;  // RFC 3339 UTC
}

// UpdateProductStock sets levels without recording a movement, and RecordStockMutation stores a
// movement without moving stock; the listing names the product from the product row, not from the
// name passed in.
TEST_F(CatalogueTest, PlainStockUpdateAndRecordedMovementsLeaveEachOtherAlone) {
  ASSERT_TRUE(
      service_.UpdateProductStock(P(1, "Indomie Goreng", "11111111", 2500, 3500, 7, 8)).ok());
  EXPECT_TRUE(AllMovements().empty());

  StockMutation transfer;
  transfer.product_id = 1;
  transfer.product_name = "ignored";
  transfer.type = "TRANSFER";
  transfer.from_location = "GUDANG";
  transfer.to_location = "RAK";
  transfer.quantity = 10;
  transfer.reference = "Pindah stok";
  transfer.created_by = 3;
  ASSERT_TRUE(service_.RecordStockMutation(transfer).ok());
  EXPECT_EQ(Stored(1).shelf_stock, 7);
  EXPECT_EQ(Stored(1).warehouse_stock, 8);
  EXPECT_EQ(Describe(AllMovements()),
            std::vector<std::string>{"1 TRANSFER GUDANG>RAK 10 'Pindah stok' by 3"});
  EXPECT_EQ((*service_.GetStockMutations())[0].product_name, "Indomie Goreng");
}

// Whatever step of an edit fails, neither the product nor any movement changes.
TEST_F(CatalogueTest, FailedEditLeavesNothingHalfWritten) {
  // Each trigger aborts a different step of one edit, in which both levels change (45 and 120), so
  // two movements and an update are attempted.
  struct Case {
    const char* name;
    const char* trigger;
    const char* error;
  } cases[] = {
      {"the update after both movements",
       "CREATE TRIGGER inject BEFORE UPDATE ON products "
       "BEGIN SELECT RAISE(ABORT, 'pembaruan ditolak'); END",
       "pembaruan ditolak"},
      {"the second movement",
       "CREATE TRIGGER inject BEFORE INSERT ON stock_mutations WHEN NEW.to_location = 'GUDANG' "
       "BEGIN SELECT RAISE(ABORT, 'mutasi ditolak'); END",
       "mutasi ditolak"},
      {"the first movement",
       "CREATE TRIGGER inject BEFORE INSERT ON stock_mutations "
       "BEGIN SELECT RAISE(ABORT, 'mutasi ditolak'); END",
       "mutasi ditolak"},
  };
  for (const Case& c : cases) {
    // All three triggers are named inject, so each is dropped at the end of its case before the
    // next one is created.
    Exec(c.trigger);
    Status status = service_.UpdateProduct(P(1, "Baru", "11111111", 1, 1, 45, 120));
    // The trigger's RAISE text comes back as the status message unchanged.
    EXPECT_EQ(status.message(), c.error) << c.name;
    // In the second case the RAK movement was inserted before the GUDANG one failed, so an empty
    // table shows that it was undone too.
    EXPECT_TRUE(AllMovements().empty()) << c.name;
    EXPECT_EQ(Stored(1).name, "Indomie Goreng") << c.name;
    EXPECT_EQ(Stored(1).shelf_stock, 50) << c.name;
    Exec("DROP TRIGGER inject");
  }
}

// Two editors of one product at once: every adjustment is computed from the
// level the other left, so the movements add up to the final stock.
TEST_F(CatalogueTest, ConcurrentEditsKeepMovementsConsistentWithStock) {
  // Thread 0 writes levels 100 to 124 and thread 1 writes 150 to 174 (same value for both
  // locations); the level changes on every edit, so every edit records adjustments whose sum must
  // match the final stock.
  constexpr int kEditsPerThread = 25;
  std::vector<std::thread> editors;
  std::atomic<int> failures{0};
  for (int t = 0; t < 2; ++t) {
    editors.emplace_back([&, t] {
      for (int i = 0; i < kEditsPerThread; ++i) {
        int64_t level = 100 + t * 50 + i;
        Status s =
            service_.UpdateProduct(P(1, "Indomie Goreng", "11111111", 2500, 3500, level, level));
        if (!s.ok()) ++failures;
      }
    });
  }
  for (auto& e : editors) e.join();
  EXPECT_EQ(failures.load(), 0);
  int64_t shelf_sum = 0;
  int64_t warehouse_sum = 0;
  for (const StockMutation& m : AllMovements()) {
    (m.to_location == "RAK" ? shelf_sum : warehouse_sum) += m.quantity;
  }
  // The seed starts product 1 at shelf 50 and warehouse 100; each movement's quantity is a change
  // from the level before it.
  EXPECT_EQ(50 + shelf_sum, Stored(1).shelf_stock);
  EXPECT_EQ(100 + warehouse_sum, Stored(1).warehouse_stock);
}

// The cases share one database and run in order: the first empty barcode is stored, so the second
// collides with it.
TEST_F(CatalogueTest, WritesAndTheirOutcomes) {
  struct Case {
    const char* name;
    std::function<Status()> write;
    const char* error;  // nullptr: success
  } cases[] = {
      {"create with a new barcode",
       [&] { return service_.CreateProduct(P(0, "Teh", "333", 1, 2, 3, 4)); }, nullptr},
      {"create with an empty barcode",
       [&] { return service_.CreateProduct(P(0, "A", "", 1, 1, 1, 1)); }, nullptr},
      {"a second empty barcode", [&] { return service_.CreateProduct(P(0, "B", "", 1, 1, 1, 1)); },
       "UNIQUE constraint failed: products.barcode"},
      {"update to a barcode in use",
       [&] { return service_.UpdateProductStock(P(1, "Indomie Goreng", "22222222", 1, 1, 1, 1)); },
       "UNIQUE constraint failed: products.barcode"},
      {"edit of an id that does not exist",
       [&] { return service_.UpdateProduct(P(999, "Hantu", "999", 1, 1, 5, 5)); }, nullptr},
      {"delete of an id that does not exist", [&] { return service_.DeleteProduct(999); }, nullptr},
  };
  for (const Case& c : cases) {
    Status status = c.write();
    // A null error means the write must succeed; otherwise only the exact message is checked.
    if (c.error == nullptr) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status.message();
    } else {
      EXPECT_EQ(status.message(), c.error) << c.name;
    }
  }
  Result<std::vector<Product>> all = service_.GetProducts();
  ASSERT_TRUE(all.ok());
  std::vector<std::string> barcodes;
  for (const Product& p : *all) {
    barcodes.push_back(p.barcode);
    // The product listing leaves both timestamps empty.
    EXPECT_EQ(p.created_at, "");
    EXPECT_EQ(p.updated_at, "");
  }
  // The two created products follow the seed, and the refused barcode change left product 1 with
  // its own.
  EXPECT_EQ(barcodes, (std::vector<std::string>{"11111111", "22222222", "333", ""}));
  // Product 1 was seeded with 50 on the shelf, and the UpdateProductStock that was refused would
  // have set it to 1.
  EXPECT_EQ(Stored(1).shelf_stock, 50);  // the refused update changed nothing
  EXPECT_TRUE(AllMovements().empty());   // nor did the edit of a missing id
}

TEST_F(CatalogueTest, UpsertReplacesByBarcodeAndKeepsTheId) {
  // Id 0 with the barcode of product 2 replaces that row's fields and keeps id 2; the barcode
  // picks the row.
  ASSERT_TRUE(products_.Upsert(P(0, "Gula Aren", "22222222", 9000, 11000, 5, 6)).ok());
  Result<Product> p = products_.GetByBarcode("22222222");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->id, 2);
  EXPECT_EQ(p->name, "Gula Aren");
  EXPECT_EQ(p->selling_price, 11000);
  EXPECT_EQ(p->warehouse_stock, 6);
  // A barcode with no row comes back as a no-rows status, not as an empty product.
  EXPECT_TRUE(IsNoRows(products_.GetByBarcode("tidak-ada").status()));
}

TEST_F(CatalogueTest, DeletedProductsMovementsAreKeptButNotListed) {
  // Shelf 20 to 25 records one adjustment of +5; the warehouse stays at 50.
  ASSERT_TRUE(service_.UpdateProduct(P(2, "Gula Pasir", "22222222", 8000, 9500, 25, 50)).ok());
  // Left at its defaults apart from the type, the movement refers to product 0, which no product
  // row has.
  StockMutation orphan;  // product 0: a movement the host cannot place
  orphan.type = "ADJUSTMENT";
  ASSERT_TRUE(service_.RecordStockMutation(orphan).ok());
  ASSERT_TRUE(service_.DeleteProduct(2).ok());
  // Neither the deleted product's movement nor the product-0 movement is listed, yet both rows
  // stay in the table.
  EXPECT_TRUE(service_.GetStockMutations()->empty());
  EXPECT_EQ(AllMovements().size(), 2u);
}

TEST_F(CatalogueTest, CategoriesInTheirOwnOrder) {
  Result<std::vector<Category>> categories = service_.GetCategories();
  ASSERT_TRUE(categories.ok());
  ASSERT_EQ(categories->size(), 2u);
  // The seed gives two categories; the listing returns them in this order, with created_at left
  // empty.
  EXPECT_EQ((*categories)[0].name, "Makanan");
  EXPECT_EQ((*categories)[1].name, "Minuman");
  EXPECT_EQ((*categories)[1].created_at, "");
}

TEST_F(CatalogueTest, BulkImportStopsAtTheFirstFailure) {
  // The same import is run with no batch hold and with a 10-second hold passed to a separate
  // service, and the outcome must be the same.
  for (auto hold : {std::chrono::milliseconds(0), std::chrono::milliseconds(10000)}) {
    // Removes what the previous pass imported, so that the seeded barcodes are again the only ones
    // stored.
    Exec("DELETE FROM products WHERE id > 2");
    ProductService service(db_, products_, categories_, {hold});
    Status status = service.BulkImport(
        {P(0, "Satu", "B1", 1, 1, 1, 1), P(0, "Dua", "B2", 1, 1, 1, 1),
         P(0, "Kembar", "11111111", 1, 1, 1, 1), P(0, "Empat", "B4", 1, 1, 1, 1)});
    EXPECT_EQ(status.message(), "UNIQUE constraint failed: products.barcode") << hold.count();
    std::vector<std::string> names;
    Result<std::vector<Product>> all = service.GetProducts();
    ASSERT_TRUE(all.ok());
    for (const Product& p : *all) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Indomie Goreng", "Gula Pasir", "Satu", "Dua"}))
        << "batch hold " << hold.count() << " ms";
  }
  // Importing records no movements, and an empty list succeeds with nothing to write.
  EXPECT_TRUE(AllMovements().empty());
  EXPECT_TRUE(service_.BulkImport({}).ok());
}

}  // namespace
}  // namespace dagamora
