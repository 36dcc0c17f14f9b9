#include "backend/database/init_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "backend/common/log.h"
#include "backend/database/schema.h"

namespace dagamora {
namespace {

struct TableColumn {
  std::string name;
  bool not_null = false;
};

std::vector<TableColumn> ReadColumns(Database& db, const std::string& table) {
  std::vector<TableColumn> columns;
  // PRAGMA arguments cannot be bound; the table names here are our own constants.
  db.Query(nullptr, "PRAGMA table_info(" + table + ")", {}, [&](Row& row) {
    columns.push_back({row.Text(1), row.Int(3) == 1});
  });
  return columns;
}

// Builds "a, b, c" from the wanted columns that the old table really has, so
// a table from an older version that lacks some of them still keeps its rows.
std::string CopyableColumns(const std::vector<std::string>& wanted,
                            const std::vector<TableColumn>& present) {
  std::set<std::string> have;
  for (const auto& column : present) have.insert(column.name);
  std::string list;
  for (const auto& name : wanted) {
    if (!have.count(name)) continue;
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// Older versions made every product belong to a category; that column goes.
void RebuildProductsWithoutCategory(Database& db) {
  std::vector<TableColumn> columns = ReadColumns(db, "products");
  bool mandatory_category = false;
  for (const auto& column : columns) {
    if (column.name == "category_id" && column.not_null) mandatory_category = true;
  }
  if (!mandatory_category) return;
  LogLine("Migrating products table to remove category_id constraint...");
  if (!db.Exec(nullptr, "ALTER TABLE products RENAME TO products_old").ok()) return;
  if (!db.ExecScript(schema::kBaseScript).ok()) return;
  std::string list = CopyableColumns({"id", "name", "barcode", "cost_price", "selling_price",
                                      "shelf_stock", "warehouse_stock", "created_at", "updated_at"},
                                     columns);
  bool copied =
      db.Exec(nullptr, "INSERT INTO products (" + list + ") SELECT " + list + " FROM products_old")
          .ok();
  // A failed copy leaves the old rows in products_old rather than losing them.
  if (copied) db.Exec(nullptr, "DROP TABLE products_old");
}

// The first order_items made product_id mandatory with a foreign key; a sale
// line without a product must be possible.
void RebuildOrderItemsWithOptionalProduct(Database& db) {
  std::string sql;
  Status read =
      db.QueryRow(nullptr, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                  {"order_items"}, [&](Row& row) { sql = row.Text(0); });
  if (!read.ok() || sql.empty()) return;
  if (sql.find("FOREIGN KEY (product_id)") == std::string::npos &&
      sql.find("product_id INTEGER NOT NULL") == std::string::npos) {
    return;
  }
  std::vector<TableColumn> columns = ReadColumns(db, "order_items");
  if (!db.Exec(nullptr, "ALTER TABLE order_items RENAME TO order_items_old").ok()) return;
  if (!db.Exec(nullptr, schema::kCreateOrderItemsFinal).ok()) return;
  std::string list = CopyableColumns({"id", "order_id", "product_id", "product_name", "quantity",
                                      "price", "discount", "total", "created_at", "updated_at"},
                                     columns);
  bool copied = db.Exec(nullptr, "INSERT INTO order_items (" + list + ") SELECT " + list +
                                     " FROM order_items_old")
                    .ok();
  if (copied) db.Exec(nullptr, "DROP TABLE order_items_old");
}

int64_t CountRows(Database& db, const std::string& table) {
  int64_t count = -1;
  db.QueryRow(nullptr, "SELECT COUNT(*) FROM " + table, {}, [&](Row& row) { count = row.Int(0); });
  return count;
}

// The first accounts are the users service's (they need passwords made).
void Seed(Database& db) {
  if (CountRows(db, "settings") == 0) {
    db.Exec(nullptr,
            "INSERT INTO settings (store_name, store_address, store_phone, tax_rate, tax_type, "
            "receipt_text, printer_name, refresh_interval_sec, print_session_slip, bridge_token, "
            "bridge_port, allowed_origins) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {"Belvanta Store", "Jl. Merdeka No 1", "08123456789", 10.0, "exclusive",
             "Terima kasih atas kunjungan Anda", "", 30, 1, "", 12348, "*"});
  }
  if (CountRows(db, "categories") == 0) {
    db.Exec(nullptr, "INSERT INTO categories (name) VALUES (?)", {"Makanan"});
    db.Exec(nullptr, "INSERT INTO categories (name) VALUES (?)", {"Minuman"});
  }
  if (CountRows(db, "products") == 0) {
    const char* insert =
        "INSERT INTO products (name, barcode, cost_price, selling_price, shelf_stock, "
        "warehouse_stock) VALUES (?, ?, ?, ?, ?, ?)";
    db.Exec(nullptr, insert, {"Indomie Goreng", "11111111", 2500.0, 3500.0, 50, 100});
    db.Exec(nullptr, insert, {"Gula Pasir", "22222222", 8000.0, 9500.0, 20, 50});
  }
  if (CountRows(db, "vault") == 0) {
    db.Exec(nullptr, "INSERT INTO vault (balance) VALUES (?)", {0.0});
  }
}

// The store holds every sale, the password hashes and the bridge token, so
// only this account may read it: the folder 0700, its files 0600. A folder
// or file left wider by an older version is narrowed, with one log line.
// SQLite gives the -wal, -shm and -journal files the database file's mode,
// so the database file is created here, 0600, before SQLite opens it.
void RestrictToOwner(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) ::mkdir(folder.c_str(), 0700);
  }
  bool narrowed = false;
  if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0) {
    narrowed = ::chmod(folder.c_str(), 0700) == 0 || narrowed;
  }
  std::string db = folder + "/" + kDatabaseFile;
  for (const std::string& path : {db, db + "-wal", db + "-shm", db + "-journal"}) {
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
      narrowed = ::chmod(path.c_str(), 0600) == 0 || narrowed;
    }
  }
  int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  if (narrowed) {
    LogLine("Database folder " + folder +
            " was readable by other accounts; narrowed to this account only");
  }
}

}  // namespace

Result<std::shared_ptr<Database>> InitDB(const std::string& working_dir) {
  std::string folder = working_dir + "/" + kDatabaseFolder;
  RestrictToOwner(folder);

  Result<std::shared_ptr<Database>> opened = Database::Open(folder + "/" + kDatabaseFile);
  if (!opened.ok()) return opened.status().Wrap("Failed to connect to database: ");
  Database& db = **opened;

  Status created = db.ExecScript(schema::kBaseScript);
  if (!created.ok()) return created.Wrap("Failed to create tables: ");

  RebuildProductsWithoutCategory(db);
  for (int i = 0; i < schema::kColumnMigrationCount; ++i) {
    db.Exec(nullptr, schema::kColumnMigrations[i]);  // already applied: fails, skipped
  }
  RebuildOrderItemsWithOptionalProduct(db);
  Seed(db);
  return opened;
}

}  // namespace dagamora
