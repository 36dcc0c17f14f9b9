#include "backend/database/schema.h"

namespace dagamora::schema {

const char* const kBaseScript = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT UNIQUE NOT NULL,
  password TEXT NOT NULL,
  role TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT UNIQUE NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  barcode TEXT UNIQUE,
  cost_price REAL DEFAULT 0,
  selling_price REAL DEFAULT 0,
  shelf_stock INTEGER DEFAULT 0,
  warehouse_stock INTEGER DEFAULT 0,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  total_amount REAL NOT NULL,
  tax_amount REAL NOT NULL,
  discount REAL NOT NULL,
  final_amount REAL NOT NULL,
  status TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (user_id) REFERENCES users(id)
);
CREATE TABLE IF NOT EXISTS order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  price REAL NOT NULL,
  discount REAL DEFAULT 0,
  total REAL NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (order_id) REFERENCES orders(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
);
CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  payment_method TEXT NOT NULL,
  amount_paid REAL NOT NULL,
  change_amount REAL NOT NULL,
  status TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (order_id) REFERENCES orders(id)
);
CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  store_name TEXT NOT NULL,
  store_address TEXT NOT NULL,
  store_phone TEXT NOT NULL,
  tax_rate REAL NOT NULL,
  tax_type TEXT DEFAULT 'exclusive',
  receipt_text TEXT NOT NULL,
  printer_name TEXT DEFAULT '',
  refresh_interval_sec INTEGER DEFAULT 30,
  print_session_slip INTEGER DEFAULT 1,
  bridge_token TEXT DEFAULT '',
  bridge_port INTEGER DEFAULT 12348,
  allowed_origins TEXT DEFAULT '*',
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS cashier_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  start_time DATETIME DEFAULT CURRENT_TIMESTAMP,
  end_time DATETIME,
  status TEXT NOT NULL,
  start_amount REAL NOT NULL,
  end_amount_calculated REAL,
  end_amount_physical REAL,
  difference REAL,
  start_denoms TEXT,
  end_denoms TEXT,
  FOREIGN KEY (user_id) REFERENCES users(id)
);
CREATE TABLE IF NOT EXISTS vault (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  balance REAL DEFAULT 0,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS vault_transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type TEXT NOT NULL,
  amount REAL NOT NULL,
  balance_after REAL DEFAULT 0,
  description TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  created_by INTEGER NOT NULL,
  FOREIGN KEY (created_by) REFERENCES users(id)
);
)sql";

const char* const kCreateCashierTransactions = R"sql(
CREATE TABLE IF NOT EXISTS cashier_transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  amount REAL NOT NULL,
  balance_after REAL DEFAULT 0,
  description TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (session_id) REFERENCES cashier_sessions(id),
  FOREIGN KEY (user_id) REFERENCES users(id)
))sql";

const char* const kCreateStockMutations = R"sql(
CREATE TABLE IF NOT EXISTS stock_mutations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  from_location TEXT,
  to_location TEXT,
  quantity INTEGER NOT NULL,
  reference TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  created_by INTEGER,
  FOREIGN KEY (product_id) REFERENCES products(id)
))sql";

const char* const kCreateOrderItemsFinal = R"sql(
CREATE TABLE order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  product_id INTEGER DEFAULT 0,
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  price REAL NOT NULL,
  discount REAL DEFAULT 0,
  total REAL NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (order_id) REFERENCES orders(id)
))sql";

// Sales the page could not deliver to the cloud service, kept until the
// service takes them. `body` is the request text exactly as it will be sent
// again; `id` gives the order they were queued in.
const char* const kCreateOutboxOrders = R"sql(
CREATE TABLE IF NOT EXISTS outbox_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  idempotency_key TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  sold_at TEXT NOT NULL,
  body TEXT NOT NULL,
  queued_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  state TEXT NOT NULL DEFAULT 'pending',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT '',
  final_amount REAL NOT NULL DEFAULT 0
))sql";

const char* const kCreateOutboxOrdersIndex =
    "CREATE INDEX IF NOT EXISTS outbox_orders_by_user ON outbox_orders (user_id, state, id)";

const char* const kColumnMigrations[] = {
    "ALTER TABLE vault_transactions ADD COLUMN balance_after REAL DEFAULT 0",
    kCreateCashierTransactions,
    "ALTER TABLE order_items ADD COLUMN discount REAL DEFAULT 0",
    "ALTER TABLE products ADD COLUMN cost_price REAL DEFAULT 0",
    "ALTER TABLE products ADD COLUMN selling_price REAL DEFAULT 0",
    "ALTER TABLE products ADD COLUMN shelf_stock INTEGER DEFAULT 0",
    "ALTER TABLE products ADD COLUMN warehouse_stock INTEGER DEFAULT 0",
    kCreateStockMutations,
    "ALTER TABLE settings ADD COLUMN tax_type TEXT DEFAULT 'exclusive'",
    "ALTER TABLE settings ADD COLUMN printer_name TEXT DEFAULT ''",
    "ALTER TABLE settings ADD COLUMN refresh_interval_sec INTEGER DEFAULT 30",
    "ALTER TABLE settings ADD COLUMN print_session_slip INTEGER DEFAULT 1",
    "ALTER TABLE settings ADD COLUMN bridge_token TEXT DEFAULT ''",
    "ALTER TABLE settings ADD COLUMN bridge_port INTEGER DEFAULT 12348",
    "ALTER TABLE settings ADD COLUMN allowed_origins TEXT DEFAULT '*'",
    kCreateOutboxOrders,
    kCreateOutboxOrdersIndex,
};
const int kColumnMigrationCount = sizeof(kColumnMigrations) / sizeof(kColumnMigrations[0]);

}  // namespace dagamora::schema
