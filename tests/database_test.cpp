/*
 * Tests database start-up and the Database wrapper against real SQLite files in temporary folders.
 * The InitDB cases start a folder through testing::FirstStart or InitDB. Some first plant a legacy
 * schema, a held lock or loose file modes with RawSql or chmod. They then check tables, seed rows,
 * the initial-passwords file, permissions and log lines. The DatabaseTest cases open a bare file
 * with Database::Open and check datetime reading, the not-found status, concurrent transactions
 * and rollback when a transaction is dropped. Count, TableSql and ReadPasswordsFile are small
 * readers that the assertions share.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "backend/common/log.h"
#include "backend/platform/crypto/password_hasher.h"
#include "backend/repository/vault_repository.h"
#include "tests/support/first_start.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Runs raw SQL on a file outside the pool, the way an older version left it.
void RawSql(const std::string& path, const std::string& sql) {
  // A bare sqlite3 connection keeps the pool under test out of the setup. ASSERT_EQ inside a void
  // helper returns only from this helper, so a failed open or exec ends RawSql, not the calling
  // test.
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &conn), SQLITE_OK);
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_close(conn);
}

// Returns the first column of the first row as an integer. The -1 survives when the query fails or
// finds no row, because no rows comes back as a non-ok status, and the EXPECT then records the SQL
// text.
int64_t Count(Database& db, const std::string& sql) {
  int64_t n = -1;
  EXPECT_TRUE(db.QueryRow(nullptr, sql, {}, [&](Row& r) { n = r.Int(0); }).ok()) << sql;
  return n;
}

// Reads the CREATE statement that sqlite_master keeps for the table, so tests can search it for
// clauses. The status is ignored, so a missing table gives an empty string.
std::string TableSql(Database& db, const std::string& table) {
  std::string sql;
  db.QueryRow(nullptr, "SELECT sql FROM sqlite_master WHERE name = ?", {table},
              [&](Row& r) { sql = r.Text(0); });
  return sql;
}

// Splits each line at its first ": " and keeps only the admin and kasir entries. For example,
// "admin: ab: c" gives the password "ab: c". A repeated name keeps its last line, and a missing
// file gives an empty map.
std::map<std::string, std::string> ReadPasswordsFile(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    if (name == "admin" || name == "kasir") out[name] = line.substr(colon + 2);
  }
  return out;
}

TEST(InitDbTest, FirstStartCreatesSchemaSeedAndInitialPasswords) {
  TempDir dir;
  Result<std::shared_ptr<Database>> db = testing::FirstStart(dir.path());
  ASSERT_TRUE(db.ok()) << db.status().message();
  Database& d = **db;

  // The sqlite_% filter leaves out SQLite's own tables, such as sqlite_sequence, which
  // AUTOINCREMENT creates.
  EXPECT_EQ(Count(d,
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                  "name NOT LIKE 'sqlite_%'"),
            13);  // the ten original tables, the two the migrations add, the outbox
  std::string items = TableSql(d, "order_items");
  // order_items may have neither a foreign key nor NOT NULL on product_id, so an order line can
  // name no product.
  EXPECT_EQ(items.find("FOREIGN KEY (product_id)"), std::string::npos) << items;
  EXPECT_EQ(items.find("product_id INTEGER NOT NULL"), std::string::npos) << items;
  // In LIKE the _ matches any single character, so this counts every name ending in a character
  // followed by "old", which includes any _old leftover.
  EXPECT_EQ(Count(d, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_old'"), 0);

  // A row-value IN checks each seeded user together with its role; 2 means both pairs exist.
  EXPECT_EQ(Count(d,
                  "SELECT COUNT(*) FROM users WHERE (username, role) IN "
                  "(VALUES ('admin', 'admin'), ('kasir', 'kasir'))"),
            2);
  // Exactly one settings row must hold every seeded default at once, including an empty bridge
  // token.
  EXPECT_EQ(Count(d,
                  "SELECT COUNT(*) FROM settings WHERE store_name = 'Belvanta Store' AND "
                  "tax_rate = 10 AND bridge_port = 12348 AND allowed_origins = '*' AND "
                  "print_session_slip = 1 AND bridge_token = ''"),
            1);
  EXPECT_EQ(Count(d, "SELECT COUNT(*) FROM categories WHERE name IN ('Makanan', 'Minuman')"), 2);
  // Each seeded product matches one side of the OR when its checked columns hold the seeded
  // values, so 2 means both are present.
  EXPECT_EQ(Count(d,
                  "SELECT COUNT(*) FROM products WHERE (barcode = '11111111' AND "
                  "shelf_stock = 50 AND warehouse_stock = 100) OR (barcode = '22222222' AND "
                  "selling_price = 9500)"),
            2);
  EXPECT_EQ(Count(d, "SELECT COUNT(*) FROM vault WHERE id = 1 AND balance = 0"), 1);

  // The initial passwords: a private file whose passwords really sign in.
  std::string file = dir.File("database/initial-passwords.txt");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits; 0600 allows the owner to read and write and
  // gives group and others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto passwords = ReadPasswordsFile(file);
  ASSERT_EQ(passwords.size(), 2u);
  for (const auto& [name, password] : passwords) {
    EXPECT_GE(password.size(), 12u);
    std::string hash;
    d.QueryRow(nullptr, "SELECT password FROM users WHERE username = ?", {name},
               [&](Row& r) { hash = r.Text(0); });
    // rfind at position 0 is a prefix test: the stored value must be a bcrypt hash marked $2b$
    // with cost 10.
    EXPECT_EQ(hash.rfind("$2b$10$", 0), 0u) << name;
    // Both parts must hold: the check itself succeeds, and the plain password from the file
    // matches the stored hash.
    Result<bool> match = CheckPassword(hash, password);
    EXPECT_TRUE(match.ok() && *match) << name;
  }
  // operator[] would insert an empty entry for a missing name, but the size check above already
  // proved both names exist.
  EXPECT_NE(passwords["admin"], passwords["kasir"]);
}

TEST(InitDbTest, SecondStartDuplicatesNothingAndReseedsOnlyEmptiedTables) {
  TempDir dir;
  ASSERT_TRUE(testing::FirstStart(dir.path()).ok());
  // DELETE ... WHERE 0 removes nothing, so users stays seeded and products is the only emptied
  // table.
  RawSql(dir.File("database/pos.db"), "DELETE FROM products; DELETE FROM users WHERE 0;");
  // Capture starts after the first start, so only the second start's log lines are seen.
  LogCapture log;
  Result<std::shared_ptr<Database>> db = testing::FirstStart(dir.path());
  ASSERT_TRUE(db.ok()) << db.status().message();
  // Each table must hold exactly 2 rows: products reseeded from empty, users and categories not
  // duplicated.
  for (const char* table : {"users", "categories", "products"}) {
    EXPECT_EQ(Count(**db, std::string("SELECT COUNT(*) FROM ") + table), 2) << table;
  }
  EXPECT_EQ(Count(**db, "SELECT COUNT(*) FROM settings"), 1);
  EXPECT_EQ(Count(**db, "SELECT COUNT(*) FROM vault"), 1);
  EXPECT_EQ(Count(**db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_old'"), 0);
  EXPECT_TRUE(log.Lines().empty());  // no rebuild, no new passwords
}

TEST(InitDbTest, LegacyProductsWithMandatoryCategoryAreRebuilt) {
  TempDir dir;
  // The folder is made by hand so that RawSql can create pos.db before any start has run.
  ASSERT_EQ(mkdir(dir.File("database").c_str(), 0755), 0);
  // category_id is NOT NULL here, and the rows carry fixed ids 7 and 9, so the rebuild must keep
  // both ids and values.
  RawSql(dir.File("database/pos.db"), R"(
    CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
      barcode TEXT UNIQUE, category_id INTEGER NOT NULL, cost_price REAL DEFAULT 0,
      selling_price REAL DEFAULT 0, shelf_stock INTEGER DEFAULT 0,
      warehouse_stock INTEGER DEFAULT 0, created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
      updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);
    INSERT INTO products (id, name, barcode, category_id, selling_price, shelf_stock)
      VALUES (7, 'Kopi Kapal', '899001', 1, 1500, 12), (9, 'Teh Celup', '899002', 2, 6000, 3);)");
  LogCapture log;
  Result<std::shared_ptr<Database>> db = testing::FirstStart(dir.path());
  ASSERT_TRUE(db.ok()) << db.status().message();
  // Exactly one log line announces the rebuild on the first start.
  EXPECT_EQ(log.CountOf("Migrating products table to remove category_id constraint..."), 1);
  // The rebuilt CREATE statement holds no category_id column at all, not just a relaxed one.
  EXPECT_EQ(TableSql(**db, "products").find("category_id"), std::string::npos);
  EXPECT_EQ(Count(**db,
                  "SELECT COUNT(*) FROM products WHERE (id = 7 AND name = 'Kopi Kapal' "
                  "AND selling_price = 1500 AND shelf_stock = 12) OR (id = 9 AND "
                  "barcode = '899002')"),
            2);
  EXPECT_EQ(Count(**db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'products_old'"), 0);

  // A second start on the rebuilt file must log no new migration line.
  LogCapture again;
  ASSERT_TRUE(testing::FirstStart(dir.path()).ok());
  EXPECT_EQ(again.CountOf("Migrating products table to remove category_id constraint..."), 0);
}

TEST(InitDbTest, LegacyOrderItemsAndSettingsAreMigrated) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("database").c_str(), 0755), 0);
  // Plants order_items with a NOT NULL product_id and a foreign key, and settings without the
  // newer columns, each holding one row.
  RawSql(dir.File("database/pos.db"), R"(
    CREATE TABLE order_items (id INTEGER PRIMARY KEY AUTOINCREMENT, order_id INTEGER NOT NULL,
      product_id INTEGER NOT NULL, product_name TEXT NOT NULL, quantity INTEGER NOT NULL,
      price REAL NOT NULL, total REAL NOT NULL, created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
      updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
      FOREIGN KEY (product_id) REFERENCES products(id));
    INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, total)
      VALUES (41, 1, 2, 'Gula', 1, 9500, 9500);
    CREATE TABLE settings (id INTEGER PRIMARY KEY AUTOINCREMENT, store_name TEXT NOT NULL,
      store_address TEXT NOT NULL, store_phone TEXT NOT NULL, tax_rate REAL NOT NULL,
      receipt_text TEXT NOT NULL, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);
    INSERT INTO settings (store_name, store_address, store_phone, tax_rate, receipt_text)
      VALUES ('Toko Lama', 'Jl. Lama', '0800', 11, 'Makasih');)");
  Result<std::shared_ptr<Database>> db = testing::FirstStart(dir.path());
  ASSERT_TRUE(db.ok()) << db.status().message();
  Database& d = **db;
  // The old row keeps its id and text and gains a discount column whose value is 0.
  EXPECT_EQ(Count(d,
                  "SELECT COUNT(*) FROM order_items WHERE id = 41 AND product_name = 'Gula' "
                  "AND discount = 0"),
            1);
  // Inserting a NULL product_id succeeds only if the NOT NULL constraint is gone.
  EXPECT_TRUE(d.Exec(nullptr,
                     "INSERT INTO order_items (order_id, product_id, product_name, "
                     "quantity, price, total) VALUES (2, NULL, 'Lain-lain', 1, 500, 500)")
                  .ok());
  // The store name survives while the added columns take their defaults.
  EXPECT_EQ(Count(d,
                  "SELECT COUNT(*) FROM settings WHERE store_name = 'Toko Lama' AND "
                  "bridge_port = 12348 AND allowed_origins = '*' AND tax_type = 'exclusive' "
                  "AND print_session_slip = 1"),
            1);
}

TEST(InitDbTest, LockedFileEndsStartWithCreateTablesError) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("database").c_str(), 0755), 0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("database/pos.db").c_str(), &holder), SQLITE_OK);
  // BEGIN EXCLUSIVE makes the holder take an exclusive lock on the file for as long as the
  // transaction stays open.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Result<std::shared_ptr<Database>> db = testing::FirstStart(dir.path());
  // ROLLBACK and close run before the asserts, because a failing ASSERT returns at once and would
  // otherwise leave the holder open.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_FALSE(db.ok());
  // The message names the table-creation step and appends SQLite's own error text.
  EXPECT_EQ(db.status().message(), "Failed to create tables: database is locked");
}

// The store is this account's alone: a fresh folder is made so, and one left
// open by an older version is narrowed at start with one log line.
TEST(InitDbTest, StoreFolderAndFilesAreClosedToOtherAccounts) {
  struct Case {
    const char* name;
    mode_t folder_mode;  // 0: no folder yet
    mode_t file_mode;    // 0: no database file yet
    // The number of log lines starting with "Database folder " that the start must write.
    int narrowing_lines;
  };
  const std::vector<Case> cases = {
      {"first start", 0, 0, 0},
      {"folder and files left open by an older version", 0755, 0644, 1},
      {"only the files open", 0700, 0664, 1},
      {"already closed", 0700, 0600, 0},
  };
  const std::string line_start = "Database folder ";
  for (const Case& c : cases) {
    TempDir dir;
    std::string folder = dir.File(kDatabaseFolder);
    std::string db_path = folder + "/" + kDatabaseFile;
    if (c.folder_mode != 0) {
      // The folder is made at 0700 so the first InitDB can write in it; the case's folder mode is
      // applied only after the files exist.
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << c.name;
      if (c.file_mode != 0) {
        {
          // The block lets the first handle go out of scope before the modes change. The update is
          // a write, so -wal and -shm files are there to chmod.
          Result<std::shared_ptr<Database>> older = InitDB(dir.path());
          ASSERT_TRUE(older.ok()) << c.name;
          ASSERT_TRUE((*older)->Exec(nullptr, "UPDATE settings SET store_name = 'x'").ok());
        }
        for (const char* suffix : {"", "-wal", "-shm"}) {
          // Results are unchecked: if a -wal or -shm file is absent, only this call fails.
          chmod((db_path + suffix).c_str(), c.file_mode);
        }
      }
      // For example, the second case sets the folder to 0755 only after its files were set to
      // 0644.
      ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0) << c.name;
    }
    LogCapture log;
    Result<std::shared_ptr<Database>> db = InitDB(dir.path());
    ASSERT_TRUE(db.ok()) << c.name;
    // A write, so that the write-ahead log and its index exist.
    ASSERT_TRUE((*db)->Exec(nullptr, "UPDATE settings SET store_name = 'y'").ok()) << c.name;

    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << c.name;
    // Whatever the starting modes, the folder must end at 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      ASSERT_EQ(stat((db_path + suffix).c_str(), &info), 0) << c.name << suffix;
      EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name << suffix;
    }
    int lines = 0;
    // The "only the files open" case expects one line even though its folder already had 0700.
    for (const std::string& line : log.Lines()) lines += line.starts_with(line_start) ? 1 : 0;
    EXPECT_EQ(lines, c.narrowing_lines) << c.name;
  }
}

TEST(DatabaseTest, DatetimeColumnsReadAsRfc3339AndExpressionsAsStored) {
  TempDir dir;
  // The file has no schema; the test creates its own table.
  Result<std::shared_ptr<Database>> db = Database::Open(dir.File("t.db"));
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE((*db)
                  ->ExecScript("CREATE TABLE t (at DATETIME, note TEXT);"
                               "INSERT INTO t VALUES ('2025-01-31 09:15:00', 'x');")
                  .ok());
  std::string column, expression;
  ASSERT_TRUE((*db)
                  ->QueryRow(nullptr, "SELECT at, IFNULL(at, '') FROM t", {},
                             [&](Row& r) {
                               column = r.Text(0);
                               expression = r.Text(1);
                             })
                  .ok());
  // A DATETIME column comes back in RFC 3339 form with T and Z. The same value through IFNULL has
  // no declared type and comes back exactly as stored.
  EXPECT_EQ(column, "2025-01-31T09:15:00Z");
  EXPECT_EQ(expression, "2025-01-31 09:15:00");
  Status none = (*db)->QueryRow(nullptr, "SELECT at FROM t WHERE 0", {}, [](Row&) {});
  // WHERE 0 yields no row, which QueryRow reports as a status that IsNoRows recognises rather than
  // as success.
  EXPECT_TRUE(IsNoRows(none)) << none.message();
}

// "Nothing found" is told by the error's code: a wrapped one still counts,
// and another failure that happens to carry the same text does not.
TEST(DatabaseTest, NoRowsIsTheNotFoundCodeNotTheText) {
  TempDir dir;
  Result<std::shared_ptr<Database>> db = Database::Open(dir.File("t.db"));
  ASSERT_TRUE(db.ok());
  // The vault table has no row, so UpdateVault finds nothing to change.
  ASSERT_TRUE((*db)
                  ->ExecScript("CREATE TABLE vault (id INTEGER PRIMARY KEY, balance REAL, "
                               "updated_at DATETIME);")
                  .ok());
  VaultRepository vault(*db);
  struct Case {
    const char* name;
    Status status;
    bool no_rows;
    const char* message;
  };
  // Each status is produced while the array is built, before the loop checks any of them.
  const Case cases[] = {
      {"single-row read finding nothing",
       (*db)->QueryRow(nullptr, "SELECT 1 WHERE 0", {}, [](Row&) {}), true,
       "sql: no rows in result set"},
      {"update of the missing vault row", vault.UpdateVault(nullptr, 5), true,
       "sql: no rows in result set"},
      {"wrapped", NoRows().Wrap("database error: "), true,
       "database error: sql: no rows in result set"},
      {"another failure with the same text", Status::Error(kNoRowsMessage), false,
       "sql: no rows in result set"},
      {"a statement error", (*db)->QueryRow(nullptr, "SELECT * FROM absent", {}, [](Row&) {}),
       false, "no such table: absent"},
      {"success", Status::Ok(), false, ""},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(IsNoRows(row.status), row.no_rows) << row.name;
    // Across all rows, no rows and a kNotFound code must agree.
    EXPECT_EQ(row.status.code() == StatusCode::kNotFound, row.no_rows) << row.name;
    EXPECT_EQ(row.status.ok(), row.status.code() == StatusCode::kOk) << row.name;
    EXPECT_EQ(row.status.message(), row.message) << row.name;
  }
}

TEST(DatabaseTest, ConcurrentWritersWaitInsteadOfFailing) {
  TempDir dir;
  Result<std::shared_ptr<Database>> opened = Database::Open(dir.File("t.db"));
  ASSERT_TRUE(opened.ok());
  auto db = *opened;
  ASSERT_TRUE(
      db->ExecScript("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0);").ok());
  // Each of the 4 threads adds 1 in each of its 50 rounds, so the counter must reach 200 if no
  // increment is lost.
  constexpr int kThreads = 4, kRounds = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // The read and the write share one transaction; an update lost between threads would leave
        // n below 200.
        Result<Transaction> tx = db->Begin();
        if (!tx.ok()) {
          ++failures;
          continue;
        }
        int64_t n = 0;
        // The read's status is ignored; if it fails, n stays 0.
        db->QueryRow(&*tx, "SELECT n FROM counter", {}, [&](Row& r) { n = r.Int(0); });
        // The || short-circuits: Commit runs only after the update succeeded, and either failure
        // counts once.
        if (!db->Exec(&*tx, "UPDATE counter SET n = ?", {n + 1}).ok() || !tx->Commit().ok()) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Count(*db, "SELECT n FROM counter"), kThreads * kRounds);
}

TEST(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  TempDir dir;
  auto db = *Database::Open(dir.File("t.db"));
  ASSERT_TRUE(db->ExecScript("CREATE TABLE t (n INTEGER);").ok());
  {
    // The transaction leaves its block without Commit; the count of 0 afterward shows that its end
    // rolled back the insert.
    Result<Transaction> tx = db->Begin();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db->Exec(&*tx, "INSERT INTO t VALUES (?)", {1}).ok());
  }
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM t"), 0);
}

}  // namespace
}  // namespace dagamora
