/*
 * Records and reads a store's stock movements. Insert writes one row; InsertMany writes a batch as
 * a single multi-row INSERT. List reads a time range joined with product and user names, and
 * DeleteOfProduct removes one product's rows.
 */
#include "cloud/repository/stock_mutation_repository.h"

namespace dagamora::cloud::stock_mutation_repository {

Status Insert(Transaction& tx, int64_t tenant_id, const StockMutation& m) {
  return tx.Exec(
      "INSERT INTO stock_mutations (tenant_id, product_id, type, from_location, to_location, "
      "quantity, reference, user_id, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {tenant_id, m.product_id, m.type, m.from_location, m.to_location, m.quantity, m.reference,
       m.user_id, m.created_at});
}

Status InsertMany(Transaction& tx, int64_t tenant_id, const std::vector<StockMutation>& mutations) {
  // An empty batch returns before any SQL is built, since a VALUES clause with no tuples is not
  // valid.
  if (mutations.empty()) return Status::Ok();
  std::string sql =
      "INSERT INTO stock_mutations (tenant_id, product_id, type, from_location, to_location, "
      "quantity, reference, user_id, created_at) VALUES ";
  // tenant_id is $1 and is shared by every tuple, so each row adds only eight parameters.
  Params params = {tenant_id};
  for (size_t i = 0; i < mutations.size(); ++i) {
    const StockMutation& m = mutations[i];
    // n is the parameter count before this row, so the row's placeholders are $(n+1) to $(n+8).
    // The first row (n=1) uses $2..$9 and the second (n=9) uses $10..$17, each after the shared
    // $1.
    size_t n = params.size();
    if (i > 0) sql += ", ";
    sql += "($1";
    for (size_t k = 1; k <= 8; ++k) sql += ", $" + std::to_string(n + k);
    sql += ")";
    // These values must keep the column order of the INSERT list and of the eight placeholders
    // just written.
    params.insert(params.end(), {m.product_id, m.type, m.from_location, m.to_location, m.quantity,
                                 m.reference, m.user_id, m.created_at});
  }
  return tx.Exec(sql, params);
}

Result<std::vector<StockMutation>> List(Transaction& tx, int64_t tenant_id, int64_t from,
                                        int64_t to) {
  // The LEFT JOINs keep movements whose product or user row is gone, giving them empty names. The
  // joins match tenant_id so names come only from the same store. Ordering by id after created_at
  // keeps ties stable.
  Result<Rows> rows = tx.Query(
      "SELECT m.id, m.product_id, COALESCE(p.name, ''), m.type, m.from_location, m.to_location, "
      "m.quantity, m.reference, m.user_id, COALESCE(u.username, ''), m.created_at "
      "FROM stock_mutations m "
      "LEFT JOIN products p ON p.tenant_id = m.tenant_id AND p.id = m.product_id "
      "LEFT JOIN users u ON u.tenant_id = m.tenant_id AND u.id = m.user_id "
      "WHERE m.tenant_id = $1 AND m.created_at >= $2 AND m.created_at < $3 "
      "ORDER BY m.created_at DESC, m.id DESC",
      {tenant_id, from, to});
  if (!rows.ok()) return rows.status();
  std::vector<StockMutation> list;
  for (size_t r = 0; r < rows->size(); ++r) {
    StockMutation m;
    m.id = rows->Int(r, 0);
    m.product_id = rows->Int(r, 1);
    m.product_name = rows->Text(r, 2);
    m.type = rows->Text(r, 3);
    m.from_location = rows->Text(r, 4);
    m.to_location = rows->Text(r, 5);
    m.quantity = rows->Int(r, 6);
    m.reference = rows->Text(r, 7);
    m.user_id = rows->Int(r, 8);
    m.username = rows->Text(r, 9);
    m.created_at = rows->Int(r, 10);
    list.push_back(std::move(m));
  }
  return list;
}

Status DeleteOfProduct(Transaction& tx, int64_t tenant_id, int64_t product_id) {
  return tx.Exec("DELETE FROM stock_mutations WHERE tenant_id = $1 AND product_id = $2",
                 {tenant_id, product_id});
}

}  // namespace dagamora::cloud::stock_mutation_repository
