// Version 1 of the cloud schema, shared by both engines ({{ID}} becomes each
// engine's auto-numbered key).
//
// Every table carries tenant_id and every lookup index starts with it. Money
// is BIGINT hundredths of a rupiah, quantities BIGINT whole units, truth
// values INTEGER 0/1 and times BIGINT seconds since the epoch (UTC): the
// service formats them in the store's own offset. The platform account's
// users have tenant_id 0.
#pragma once

namespace dagamora::cloud {

// Uniqueness that must survive soft deletion uses partial indexes on deleted = 0, so a deleted
// user's username or product's barcode can be reused while the old rows keep it.
// cashier_sessions_one_open allows at most one OPEN session per user in a store, so opening a
// second one hits the unique constraint. CHECK constraints keep stock and the vault balance
// non-negative and quantities positive, so a statement that would break them fails instead of
// writing. idempotency_keys is unique per (tenant_id, idem_key).
inline constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE tenants (
  id {{ID}},
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  receipt_text TEXT NOT NULL DEFAULT '',
  time_zone TEXT NOT NULL DEFAULT 'Asia/Jakarta',
  active INTEGER NOT NULL DEFAULT 1,
  setup_done INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);

CREATE TABLE users (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  username TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('admin', 'kasir', 'superadmin')),
  deleted INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX users_username ON users (tenant_id, username) WHERE deleted = 0;

CREATE TABLE tokens (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  user_id BIGINT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  expires_at BIGINT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX tokens_user ON tokens (tenant_id, user_id);

CREATE TABLE settings (
  tenant_id BIGINT PRIMARY KEY,
  tax_rate_hundredths BIGINT NOT NULL DEFAULT 0,
  tax_type TEXT NOT NULL DEFAULT 'exclusive',
  printer_name TEXT NOT NULL DEFAULT '',
  refresh_interval_sec BIGINT NOT NULL DEFAULT 30,
  print_session_slip INTEGER NOT NULL DEFAULT 1,
  cash_drawer_enabled INTEGER NOT NULL DEFAULT 1,
  bridge_token TEXT NOT NULL DEFAULT '',
  bridge_port BIGINT NOT NULL DEFAULT 12348,
  allowed_origins TEXT NOT NULL DEFAULT '*',
  receipt_logo TEXT NOT NULL DEFAULT '',
  decimal_digits BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL
);

CREATE TABLE products (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  barcode TEXT NOT NULL,
  name TEXT NOT NULL,
  cost_price BIGINT NOT NULL DEFAULT 0,
  selling_price BIGINT NOT NULL DEFAULT 0,
  shelf_stock BIGINT NOT NULL DEFAULT 0 CHECK (shelf_stock >= 0),
  warehouse_stock BIGINT NOT NULL DEFAULT 0 CHECK (warehouse_stock >= 0),
  deleted INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX products_barcode ON products (tenant_id, barcode) WHERE deleted = 0;
CREATE INDEX products_name ON products (tenant_id, name);

CREATE TABLE cashier_sessions (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  user_id BIGINT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'CLOSED')),
  start_time BIGINT NOT NULL,
  end_time BIGINT,
  start_amount BIGINT NOT NULL,
  start_denoms TEXT NOT NULL,
  cash_sales BIGINT NOT NULL DEFAULT 0,
  end_amount_calculated BIGINT,
  end_amount_physical BIGINT,
  difference BIGINT,
  end_denoms TEXT
);
CREATE UNIQUE INDEX cashier_sessions_one_open ON cashier_sessions (tenant_id, user_id)
  WHERE status = 'OPEN';
CREATE INDEX cashier_sessions_time ON cashier_sessions (tenant_id, start_time);

CREATE TABLE cashier_transactions (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  session_id BIGINT NOT NULL,
  user_id BIGINT NOT NULL,
  type TEXT NOT NULL,
  amount BIGINT NOT NULL,
  balance_after BIGINT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  order_id BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX cashier_transactions_session ON cashier_transactions (tenant_id, session_id);

CREATE TABLE orders (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  user_id BIGINT NOT NULL,
  session_id BIGINT,
  total_amount BIGINT NOT NULL,
  tax_amount BIGINT NOT NULL,
  discount BIGINT NOT NULL,
  final_amount BIGINT NOT NULL,
  payment_method TEXT NOT NULL,
  amount_paid BIGINT NOT NULL,
  change_amount BIGINT NOT NULL,
  status TEXT NOT NULL DEFAULT 'Paid',
  created_at BIGINT NOT NULL
);
CREATE INDEX orders_time ON orders (tenant_id, created_at);
CREATE INDEX orders_session ON orders (tenant_id, session_id);

CREATE TABLE order_items (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  order_id BIGINT NOT NULL,
  product_id BIGINT NOT NULL,
  product_name TEXT NOT NULL,
  quantity BIGINT NOT NULL CHECK (quantity >= 1),
  price BIGINT NOT NULL,
  discount BIGINT NOT NULL,
  total BIGINT NOT NULL
);
CREATE INDEX order_items_order ON order_items (tenant_id, order_id);
CREATE INDEX order_items_product ON order_items (tenant_id, product_id);

CREATE TABLE payments (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  order_id BIGINT NOT NULL,
  method TEXT NOT NULL,
  amount BIGINT NOT NULL,
  status TEXT NOT NULL DEFAULT 'Paid',
  created_at BIGINT NOT NULL
);
CREATE INDEX payments_order ON payments (tenant_id, order_id);

CREATE TABLE idempotency_keys (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  idem_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  resource_id BIGINT,
  response TEXT,
  created_at BIGINT NOT NULL,
  UNIQUE (tenant_id, idem_key)
);

CREATE TABLE vaults (
  tenant_id BIGINT PRIMARY KEY,
  balance BIGINT NOT NULL DEFAULT 0 CHECK (balance >= 0),
  updated_at BIGINT NOT NULL
);

CREATE TABLE vault_transactions (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  type TEXT NOT NULL,
  amount BIGINT NOT NULL,
  balance_after BIGINT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  session_id BIGINT,
  created_by BIGINT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX vault_transactions_time ON vault_transactions (tenant_id, created_at);

CREATE TABLE stock_mutations (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  product_id BIGINT NOT NULL,
  type TEXT NOT NULL,
  from_location TEXT NOT NULL,
  to_location TEXT NOT NULL,
  quantity BIGINT NOT NULL CHECK (quantity > 0),
  reference TEXT NOT NULL DEFAULT '',
  user_id BIGINT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX stock_mutations_time ON stock_mutations (tenant_id, created_at);

CREATE TABLE login_attempts (
  id {{ID}},
  tenant_id BIGINT NOT NULL,
  store_slug TEXT NOT NULL,
  username TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX login_attempts_who ON login_attempts (store_slug, username, created_at);
)sql";

}  // namespace dagamora::cloud
