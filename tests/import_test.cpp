// The spreadsheet import and BulkImportProducts on a real database file,
// with committed fixtures (libxlsxwriter, LibreOffice) and built ones, and
// the bound ImportExcel behind a fake shell.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "backend/api/api.h"
#include "backend/platform/shell/shell.h"
#include "backend/repository/category_repository.h"
#include "backend/repository/product_repository.h"
#include "backend/services/product_service.h"
#include "tests/support/first_start.h"
#include "tests/support/page_call.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_builder.h"

namespace dagamora {
namespace {

using testing::Number;
using testing::Text;

// Resolves the fixture from this source file's own directory through __FILE__, so the fixtures are
// found whatever the working directory is.
std::string Fixture(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "fixtures" / "xlsx" / name;
}

// A shell without a window: the dialog answers with a chosen path (or an
// error), and events are recorded.
class FakeShell : public ShellContext {
 public:
  // Each options object is recorded before the answer, so the dialog can be checked even when it
  // fails. A non-empty dialog_error wins over chosen_path. An empty chosen_path is returned as it
  // is, and the bound API then reports the call as cancelled.
  Result<std::string> OpenFileDialog(const OpenDialogOptions& options) override {
    dialogs.push_back(options);
    if (!dialog_error.empty()) return Status::Error(dialog_error);
    return chosen_path;
  }
  // Locks because the import can emit from another thread, as in SaleDuringImportNeverFails.
  // Progress and direct reads of events take no lock, so read them only after the import has
  // returned.
  void EmitEvent(const std::string& name, const Json& data) override {
    std::lock_guard<std::mutex> lock(mu_);
    events.push_back(name + " " + data.dump());
  }
  // Keeps only events that start with the "import-progress " prefix (rfind at position 0 is a
  // prefix test) and parses the rest. The 16 is that prefix's length with its space, so
  // "import-progress 50" gives 50.
  std::vector<int> Progress() {
    std::vector<int> out;
    for (const std::string& e : events) {
      if (e.rfind("import-progress ", 0) == 0) out.push_back(std::stoi(e.substr(16)));
    }
    return out;
  }

  // Answer of the dialog when dialog_error is empty.
  std::string chosen_path;
  std::string dialog_error;
  // Every dialog request, in call order, including failed and cancelled ones.
  std::vector<OpenDialogOptions> dialogs;
  // Each entry is the event name, a space and the payload dumped as JSON.
  std::vector<std::string> events;

 private:
  // Guards events, for EmitEvent only.
  std::mutex mu_;
};

// Product rows after a header, as the import reads them.
testing::XlsxSheet ProductSheet(const std::string& name, std::vector<testing::XlsxRow> rows) {
  // The header goes in as row 1, so data starts at row 2. Columns follow Item's order: name,
  // barcode, two prices, shelf stock, warehouse stock.
  rows.insert(rows.begin(), {Text("Nama"), Text("Barcode"), Text("Beli"), Text("Jual"), Text("Rak"),
                             Text("Gudang")});
  return {name, std::move(rows)};
}

// Every item costs 1000 and sells at 1500, so two items differ only in name, barcode and stock.
// Numbers are passed as cell text.
testing::XlsxRow Item(const std::string& name, const std::string& barcode, int shelf = 1,
                      int warehouse = 1) {
  return {Text(name),
          Text(barcode),
          Number("1000"),
          Number("1500"),
          Number(std::to_string(shelf)),
          Number(std::to_string(warehouse))};
}

// Each test gets a fresh directory and a first-start database. That database holds two seeded
// products with ids 1 and 2, and seeded categories.
class ImportTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT because this helper returns a value. A write failure marks the test
  // and the later import then fails on its own.
  std::string Write(const std::string& file, const std::vector<testing::XlsxSheet>& sheets) {
    std::string path = dir_.File(file);
    EXPECT_TRUE(testing::WriteWorkbook(path, sheets));
    return path;
  }

  // Builds a new service per call with the given hold. The tests below show that a hold of 0
  // commits after each row and 10000 ms keeps a small file in one batch. Progress percentages are
  // forwarded to the fake shell as import-progress events.
  Status Import(const std::string& path,
                std::chrono::milliseconds hold = std::chrono::milliseconds(50)) {
    ProductService service(db_, products_, categories_, {hold});
    return service.ImportExcel(
        path, [this](int percent) { shell_.EmitEvent("import-progress", percent); });
  }

  // Keyed by barcode, so a later duplicate barcode overwrites an earlier one. On a query failure
  // the test is marked and an empty map is returned.
  std::map<std::string, Product> ByBarcode() {
    std::map<std::string, Product> out;
    Result<std::vector<Product>> all = products_.GetAll();
    EXPECT_TRUE(all.ok()) << all.status().message();
    if (all.ok()) {
      for (const Product& p : *all) out[p.barcode] = p;
    }
    return out;
  }

  // "barcode RAK 30" for each movement, in id order.
  std::vector<std::string> Movements() {
    std::vector<std::string> out;
    // Every movement must be a purchase from the supplier, referencing the import, with created_by
    // 0. Only barcode, destination and quantity are returned for comparison.
    EXPECT_TRUE(db_->Query(nullptr,
                           "SELECT p.barcode, m.type, m.from_location, m.to_location, m.quantity, "
                           "m.reference, m.created_by FROM stock_mutations m "
                           "JOIN products p ON p.id = m.product_id ORDER BY m.id",
                           {},
                           [&](Row& row) {
                             EXPECT_EQ(row.Text(1), "PURCHASE");
                             EXPECT_EQ(row.Text(2), "SUPPLIER");
                             EXPECT_EQ(row.Text(5), "Import Excel");
                             EXPECT_EQ(row.Int(6), 0);
                             out.push_back(row.Text(0) + " " + row.Text(3) + " " +
                                           std::to_string(row.Int(4)));
                           })
                    .ok());
    return out;
  }

  // Stays -1 when the query yields no row, because the status is ignored. The table name is
  // concatenated into the SQL, so pass only literal names.
  int64_t Count(const char* table) {
    int64_t n = -1;
    db_->QueryRow(nullptr, std::string("SELECT COUNT(*) FROM ") + table, {},
                  [&](Row& row) { n = row.Int(0); });
    return n;
  }

  // An ASSERT failure inside a void helper leaves only the helper; the calling test goes on
  // running.
  void Exec(const std::string& sql) { ASSERT_TRUE(db_->ExecScript(sql).ok()) << sql; }

  // Declared before db_ because members are initialised in declaration order and db_ reads
  // dir_.path().
  testing::TempDir dir_;
  // The Result is dereferenced without a check, so a failed first start is not caught here.
  std::shared_ptr<Database> db_ = *testing::FirstStart(dir_.path());
  ProductRepository products_{db_};
  CategoryRepository categories_{db_};
  FakeShell shell_;
};

// The seeded product with barcode 22222222 starts at shelf 20 and warehouse 50. The file sets it
// to 50 and 40, which gives the RAK +30 and GUDANG -10 movements checked below.
TEST_F(ImportTest, TenRowsFromLibxlsxwriter) {
  ASSERT_TRUE(Import(Fixture("ten_rows.xlsx")).ok());
  EXPECT_EQ(shell_.Progress(), (std::vector<int>{50, 100}));

  auto products = ByBarcode();
  struct Expected {
    const char* barcode;
    const char* name;
    double cost, price;
    int64_t shelf, warehouse;
  } expected[] = {
      {"8991234567890", "Indomie Soto", 2500, 3500, 40, 100},
      {"TB-001", "Teh Botol", 3000, 4000, 24, 48},  // both trimmed
      {"ID-3-3", "Kopi Kapal", 1000, 1500, 10, 0},  // third row, two stored before
      {"22222222", "Gula Pasir Premium", 8500, 10000, 50, 40},
      {"SM-6", "Sabun Mandi", 2000, 3000, 0, 0},
      {"ID-8-7", "Roti Tawar", 9000, 12000, 8, 16},  // row 7 (no name) did not count
      {"AM-9", "Air Mineral", 2000, 3000, 2, -1},
  };
  for (const Expected& e : expected) {
    ASSERT_TRUE(products.count(e.barcode)) << e.barcode;
    const Product& p = products[e.barcode];
    EXPECT_EQ(p.name, e.name) << e.barcode;
    EXPECT_EQ(p.cost_price, e.cost) << e.barcode;
    EXPECT_EQ(p.selling_price, e.price) << e.barcode;
    EXPECT_EQ(p.shelf_stock, e.shelf) << e.barcode;
    EXPECT_EQ(p.warehouse_stock, e.warehouse) << e.barcode;
  }
  EXPECT_EQ(products["22222222"].id, 2);  // the seeded product, updated in place
  EXPECT_FALSE(products.count("X-7"));
  // 2 seeds + 9 named rows - 1 shared barcode = 10 products.
  EXPECT_EQ(products.size(), 2u + 9u - 1u);  // seed + nine new rows, one of them the seed's barcode

  std::vector<std::string> movements = Movements();
  EXPECT_EQ(movements.size(), 15u);
  auto has = [&](const std::string& m) {
    return std::find(movements.begin(), movements.end(), m) != movements.end();
  };
  EXPECT_TRUE(has("22222222 RAK 30"));      // 20 → 50
  EXPECT_TRUE(has("22222222 GUDANG -10"));  // 50 → 40
  EXPECT_TRUE(has("ID-3-3 RAK 10"));
  EXPECT_FALSE(has("ID-3-3 GUDANG 0"));  // an unchanged level writes nothing
  // A new product starts from zero, so a warehouse level of -1 is stored and written as a movement
  // of -1.
  EXPECT_TRUE(has("AM-9 GUDANG -1"));

  // The same file again finds the same products, generated barcodes
  // included, and with no stock change writes no movement.
  ASSERT_TRUE(Import(Fixture("ten_rows.xlsx")).ok());
  // The generated barcodes must come out the same on the second run, otherwise it would add new
  // products instead of matching them.
  EXPECT_EQ(ByBarcode().size(), products.size());
  EXPECT_EQ(Movements().size(), 15u);
}

// The expected lists fit a report after every fifth row, rounded down, then a final 100. Twelve
// rows give 5*100/12 = 41 and 10*100/12 = 83. With three rows only the 100 appears; with ten rows
// the tenth-row report and the final one show as a single 100.
TEST_F(ImportTest, ProgressEvents) {
  struct Case {
    const char* name;
    int rows;
    std::vector<int> events;
  } cases[] = {
      {"one row", 1, {100}},
      {"three rows", 3, {100}},
      {"ten rows", 10, {50, 100}},
      {"twelve rows", 12, {41, 83, 100}},
  };
  for (const Case& c : cases) {
    std::vector<testing::XlsxRow> rows;
    for (int i = 0; i < c.rows; ++i)
      rows.push_back(Item("P" + std::to_string(i), "E" + std::to_string(i)));
    // The shell is shared by all cases, so earlier events are cleared. Products E0, E1, … stay in
    // the database and are updated by later cases.
    shell_.events.clear();
    ASSERT_TRUE(Import(Write(std::string(c.name) + ".xlsx", {ProductSheet("S", rows)})).ok())
        << c.name;
    EXPECT_EQ(shell_.Progress(), c.events) << c.name;
  }
}

TEST_F(ImportTest, FirstSheetWithProductsIsTheOnlyOneRead) {
  // TD-1 is in the file but must not be imported.
  ASSERT_TRUE(Import(Fixture("three_sheets.xlsx")).ok());
  auto products = ByBarcode();
  EXPECT_TRUE(products.count("SR-1"));
  EXPECT_TRUE(products.count("BS-2"));
  EXPECT_FALSE(products.count("TD-1"));
}

// Stock cells 2.9 and -1.5 come out as 2 and -1, so fractions are cut toward zero; flooring would
// give -2.
TEST_F(ImportTest, CellsAreReadAsTheWorkbookShowsThem) {
  struct Case {
    const char* name;
    const char* file;
    const char* barcode;
    double cost, price;
    int64_t shelf, warehouse;
  } cases[] = {
      {"3,500 is not a number", "import_formats.xlsx", "HR-1", 0, 3500, 0, 0},
      {"1.5E+3 barcode", "import_formats.xlsx", "1500", 0, 0, 0, 0},
      {"0012 typed as text", "import_formats.xlsx", "12", 0, 0, 0, 0},
      {"34 shown as 0034", "import_formats.xlsx", "34", 0, 0, 0, 0},
      {"stock 2.9 and -1.5", "import_formats.xlsx", "SP-1", 0, 0, 2, -1},
      {"13-digit barcode", "import_formats.xlsx", "8991234567890", 0, 0, 0, 0},
      {"Rp prefix and two decimals", "import_formats.xlsx", "RP-1", 0, 1234.5, 0, 0},
      {"LibreOffice: 13 digits", "libreoffice_products.xlsx", "8991234567890", 60000, 65000, 10,
       20},
      {"LibreOffice: 0012 became 12", "libreoffice_products.xlsx", "12", 3500, 18000, 2, -1},
      {"LibreOffice: 1.50E+03", "libreoffice_products.xlsx", "1500", 1500, 2000, 30, 0},
      {"LibreOffice: no barcode in row 5", "libreoffice_products.xlsx", "ID-5-4", 500, 1000, 5, 5},
  };
  std::string imported_file;
  std::map<std::string, Product> products;
  for (const Case& c : cases) {
    if (c.file != imported_file) {  // the files share barcodes: one at a time
      // Keeps only the two seeded products, so each fixture is imported onto the same starting
      // state.
      Exec("DELETE FROM products WHERE id > 2");
      ASSERT_TRUE(Import(Fixture(c.file)).ok()) << c.file;
      products = ByBarcode();
      imported_file = c.file;
    }
    ASSERT_TRUE(products.count(c.barcode)) << c.name;
    const Product& p = products[c.barcode];
    EXPECT_EQ(p.cost_price, c.cost) << c.name;
    EXPECT_EQ(p.selling_price, c.price) << c.name;
    EXPECT_EQ(p.shelf_stock, c.shelf) << c.name;
    EXPECT_EQ(p.warehouse_stock, c.warehouse) << c.name;
  }
  EXPECT_FALSE(products.count("ZZ-1"));  // its name cell is empty
}

TEST_F(ImportTest, FilesThatImportNothing) {
  // A well-formed package that lists no worksheet at all.
  testing::XlsxParts no_sheets = testing::WorkbookParts({});
  ASSERT_TRUE(testing::WriteZip(dir_.File("no-sheets.xlsx"), no_sheets));
  testing::XlsxParts broken = testing::WorkbookParts({{"S", {}}});
  // Replaces the first sheet with truncated XML, so the package opens but the sheet cannot be
  // parsed.
  broken["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row>";
  ASSERT_TRUE(testing::WriteZip(dir_.File("broken-sheet.xlsx"), broken));
  struct Case {
    const char* name;
    std::string path;
    std::string error;  // a prefix of the error
  } cases[] = {
      {"old .xls", Fixture("old_format.xls"),
       "gagal membuka file: format Excel lama (.xls) tidak didukung; simpan ulang file sebagai "
       ".xlsx"},
      {"missing file", dir_.File("hilang.xlsx"), "gagal membuka file: file tidak ditemukan"},
      {"no sheets", dir_.File("no-sheets.xlsx"), "file Excel tidak memiliki sheet"},
      {"headers only", Write("headers.xlsx", {ProductSheet("A", {}), ProductSheet("B", {})}),
       "tidak ada data produk valid yang ditemukan. Pastikan Nama Produk ada di kolom A baris ke-2 "
       "dst"},
      {"no names", Write("nameless.xlsx", {ProductSheet("A", {{Text(" "), Text("B-1")}})}),
       "tidak ada data produk valid yang ditemukan. Pastikan Nama Produk ada di kolom A baris ke-2 "
       "dst"},
      {"unreadable sheet", dir_.File("broken-sheet.xlsx"),
       "gagal membuka file: XML rusak di 'xl/worksheets/sheet1.xml'"},
  };
  for (const Case& c : cases) {
    Status status = Import(c.path);
    // substr from 0 never throws, so a message shorter than the expected prefix simply fails the
    // comparison.
    EXPECT_EQ(status.message().substr(0, c.error.size()), c.error)
        << c.name << ": " << status.message();
  }
  // None of these files touched the database: only the seeded products remain, and there are no
  // movements.
  EXPECT_EQ(Count("products"), 2);
  EXPECT_EQ(Count("stock_mutations"), 0);
}

// Each row stands alone, whether the batch commits after every row or holds
// them all: a failing row leaves nothing of itself, the others stay.
TEST_F(ImportTest, FailingRowsLeaveNothingOfThemselves) {
  // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. For M-3 the
  // product insert succeeds and its warehouse movement of 13 is rejected, so the product
  // disappears only if the import undoes the whole row itself.
  Exec(
      "CREATE TRIGGER reject_product BEFORE INSERT ON products WHEN NEW.name = 'Ditolak' "
      "BEGIN SELECT RAISE(ABORT, 'produk ditolak'); END;"
      "CREATE TRIGGER reject_movement BEFORE INSERT ON stock_mutations WHEN NEW.quantity = 13 "
      "BEGIN SELECT RAISE(ABORT, 'mutasi ditolak'); END;");
  std::string path =
      Write("mixed.xlsx",
            {ProductSheet("S", {Item("Satu", "M-1", 1, 1), Item("Ditolak", "M-2"),
                                Item("Gudang 13", "M-3", 5, 13), Item("Empat", "M-4", 4, 4)})});
  // Runs once committing after every row and once holding the whole file in one batch. Both must
  // give the same result.
  for (auto hold : {std::chrono::milliseconds(0), std::chrono::milliseconds(10000)}) {
    Exec("DELETE FROM products WHERE id > 2; DELETE FROM stock_mutations");
    ASSERT_TRUE(Import(path, hold).ok()) << hold.count();
    auto products = ByBarcode();
    EXPECT_TRUE(products.count("M-1") && products.count("M-4")) << hold.count();
    EXPECT_FALSE(products.count("M-2")) << hold.count();
    EXPECT_FALSE(products.count("M-3")) << "the product of a row whose movement failed";
    EXPECT_EQ(Movements(),
              (std::vector<std::string>{"M-1 RAK 1", "M-1 GUDANG 1", "M-4 RAK 4", "M-4 GUDANG 4"}))
        << hold.count();
  }
  // When every row fails, the last row's error is the answer.
  Status all_failed = Import(Write(
      "all-bad.xlsx", {ProductSheet("S", {Item("Ditolak", "M-9"), Item("X", "M-8", 13, 1)})}));
  // The first row fails on its product and the second on its shelf movement of 13; the message is
  // the second row's.
  EXPECT_EQ(all_failed.message(), "database error: mutasi ditolak");
}

// A failure that takes the whole batch down (SQLite rolls the transaction
// back, as after a full disk) is reported, never passed off as success.
TEST_F(ImportTest, LostBatchIsReportedAndCommittedRowsStay) {
  // RAISE(ROLLBACK) ends the whole open transaction, unlike ABORT. This is how a batch is lost
  // here.
  Exec(
      "CREATE TRIGGER lose_batch BEFORE INSERT ON products WHEN NEW.name = 'Runtuh' "
      "BEGIN SELECT RAISE(ROLLBACK, 'disk penuh'); END;");
  std::string path =
      Write("lost.xlsx", {ProductSheet("S", {Item("Satu", "L-1"), Item("Dua", "L-2"),
                                             Item("Runtuh", "L-3"), Item("Empat", "L-4")})});
  struct Case {
    const char* name;
    std::chrono::milliseconds hold;
    size_t kept;  // rows committed before the failure
  } cases[] = {{"commit per row", std::chrono::milliseconds(0), 2},
               {"one batch", std::chrono::milliseconds(10000), 0}};
  for (const Case& c : cases) {
    Exec("DELETE FROM products WHERE id > 2; DELETE FROM stock_mutations");
    EXPECT_EQ(Import(path, c.hold).message(), "database error: disk penuh") << c.name;
    // The rows after the failure are never imported: with commit per row L-1 and L-2 stay, and L-4
    // is absent. Each kept row has one shelf and one warehouse movement from zero, hence 2 * kept.
    EXPECT_EQ(ByBarcode().size(), 2 + c.kept) << c.name;
    EXPECT_EQ(static_cast<size_t>(Count("stock_mutations")), 2 * c.kept) << c.name;
  }
}

// A sale made while a large import runs waits about one batch for the
// database, and never fails because of it.
TEST_F(ImportTest, SaleDuringImportNeverFails) {
  std::vector<testing::XlsxRow> rows;
  // 4000 rows with the default 50 ms hold, so the import spans many batches while sales compete
  // for the database.
  for (int i = 0; i < 4000; ++i)
    rows.push_back(Item("Barang " + std::to_string(i), "S-" + std::to_string(i), 5, 5));
  std::string path = Write("big.xlsx", {ProductSheet("S", rows)});

  std::atomic<bool> importing{true};
  Status imported;
  // imported is written on this thread and read only after join.
  std::thread importer([&] {
    imported = Import(path);
    importing = false;
  });
  int sales = 0;
  int failures = 0;
  std::string failure;
  auto longest = std::chrono::steady_clock::duration::zero();
  while (importing) {
    auto start = std::chrono::steady_clock::now();
    // Each sale opens a write transaction, inserts an order, lowers product 1's shelf stock and
    // commits. The lambda turns every early return into one Status.
    Status sale = [&]() -> Status {
      Result<Transaction> tx = db_->Begin(Database::Mode::kWrite);
      if (!tx.ok()) return tx.status();
      Result<int64_t> order = db_->Insert(
          &*tx,
          "INSERT INTO orders (user_id, total_amount, tax_amount, discount, final_amount, status) "
          "VALUES (1, 3500, 0, 0, 3500, 'Paid')");
      if (!order.ok()) return order.status();
      RETURN_IF_ERROR(
          db_->Exec(&*tx, "UPDATE products SET shelf_stock = shelf_stock - 1 WHERE id = 1")
              .status());
      return tx->Commit();
    }();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    ++sales;
    if (!sale.ok()) {
      ++failures;
      failure = sale.message();
    }
    // The pause gives the importer room to take the database between sales.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  importer.join();
  ASSERT_TRUE(imported.ok()) << imported.message();
  EXPECT_EQ(failures, 0) << failure;
  // Makes sure several sales actually ran during the import, so the zero-failure check is not
  // empty.
  EXPECT_GT(sales, 5);
  auto longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  // Stored as a property of the test in the gtest report.
  RecordProperty("longest_sale_wait_ms", std::to_string(longest_ms));
  EXPECT_LT(longest_ms, 1000);
  EXPECT_EQ(Count("products"), 2 + 4000);
}

TEST_F(ImportTest, BoundImportExcelAsksForTheFile) {
  // Default options, unlike Import, which passes a hold.
  ProductService service(db_, products_, categories_);
  ApiServices services;
  services.product_service = &service;
  API api(services);
  MethodRegistry registry;
  api.Register(registry);
  // Startup hands the fake shell to the API, which then uses it for the dialog and the progress
  // events.
  api.Startup(&shell_);
  // PageCall renders a call's outcome as text: the JSON result, or "rejected: " followed by the
  // error.
  auto call = [&](const char* method) { return testing::PageCall(registry, method); };

  struct Case {
    const char* name;
    std::string path;
    std::string dialog_error;
    const char* result;
  } cases[] = {
      {"cancelled", "", "", "rejected: CANCELLED"},
      {"dialog failed", "", "dialog tidak tersedia", "rejected: dialog tidak tersedia"},
      {"chosen file", Fixture("three_sheets.xlsx"), "", "null"},
  };
  for (const Case& c : cases) {
    shell_.chosen_path = c.path;
    shell_.dialog_error = c.dialog_error;
    EXPECT_EQ(call("api.API.ImportExcel"), c.result) << c.name;
  }
  // One dialog per call, the failed and cancelled ones included.
  ASSERT_EQ(shell_.dialogs.size(), 3u);
  const OpenDialogOptions& dialog = shell_.dialogs[0];
  EXPECT_EQ(dialog.title, "Pilih File Excel Produk");
  EXPECT_EQ(dialog.default_directory, "");
  EXPECT_EQ(dialog.default_filename, "");
  ASSERT_EQ(dialog.filters.size(), 3u);
  EXPECT_EQ(dialog.filters[0].display_name, "Excel 2007+ (*.xlsx)");
  EXPECT_EQ(dialog.filters[0].pattern, "*.xlsx");
  EXPECT_EQ(dialog.filters[1].display_name, "Excel Legacy (*.xls)");
  EXPECT_EQ(dialog.filters[1].pattern, "*.xls");
  EXPECT_EQ(dialog.filters[2].display_name, "Semua File Excel");
  EXPECT_EQ(dialog.filters[2].pattern, "*.xlsx;*.xls");
  // Only the call with a chosen file imported anything, and its small sheet reports just 100.
  EXPECT_EQ(shell_.events, std::vector<std::string>{"import-progress 100"});

  // The catalogue's other bound methods, as the page sees them.
  EXPECT_EQ(call("api.API.GetCategories").substr(0, 30), R"([{"id":1,"name":"Makanan","cre)");
  // The argument list is a JSON array whose single element is the array of products.
  ASSERT_TRUE(registry
                  .Call("api.API.BulkImportProducts",
                        R"([[{"name": "Kopi", "barcode": "K-1", "shelf_stock": 3}]])")
                  .ok());
  Json products = Json::parse(call("api.API.GetProducts"));
  // 2 seeds + SR-1 and BS-2 from the chosen file + K-1 = 5.
  EXPECT_EQ(products.size(), 5u);
  EXPECT_EQ(products.back()["barcode"], "K-1");
  EXPECT_EQ(products.back()["created_at"], "");
  EXPECT_EQ(call("api.API.GetStockMutations").substr(0, 2), "[{");
  ASSERT_TRUE(db_->ExecScript("DELETE FROM products; DELETE FROM stock_mutations").ok());
  // Empty tables come back as "null", not as an empty array.
  EXPECT_EQ(call("api.API.GetProducts"), "null");
  EXPECT_EQ(call("api.API.GetStockMutations"), "null");
}

}  // namespace
}  // namespace dagamora
