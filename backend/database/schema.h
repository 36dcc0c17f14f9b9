// The SQL text of the schema: the base script and the migrations that bring
// a database written by an older version of the program to the current form.
#pragma once

namespace dagamora::schema {

// CREATE TABLE IF NOT EXISTS for the ten original tables. Its order_items is
// the older form (product_id mandatory, with a foreign key); the order-lines
// rebuild replaces it.
extern const char* const kBaseScript;

// Final form of the tables that the migrations create or rebuild.
extern const char* const kCreateCashierTransactions;
extern const char* const kCreateStockMutations;
extern const char* const kCreateOrderItemsFinal;
extern const char* const kCreateOutboxOrders;
extern const char* const kCreateOutboxOrdersIndex;

// Column and table additions, run one by one on every start; on a current
// database each column addition fails with a duplicate-column error, which
// is expected and ignored, and each CREATE ... IF NOT EXISTS does nothing.
extern const char* const kColumnMigrations[];
extern const int kColumnMigrationCount;

}  // namespace dagamora::schema
