/*
 * Platform-wide store queries. kStoreColumns and ReadStores give ListStores and GetStore one
 * shape: the tenant row plus a count of its undeleted users. UpdateDetails and ToggleActive report
 * through `changed` whether a row matched. RevokeStoreTokens marks every live token of a store
 * revoked.
 */
#include "cloud/repository/platform_repository.h"

namespace dagamora::cloud::platform_repository {

namespace {

// The correlated subquery counts, for each store, only users with deleted = 0, so user_count
// leaves out removed accounts.
constexpr const char* kStoreColumns =
    "SELECT t.id, t.name, t.slug, t.address, t.phone, t.receipt_text, t.time_zone, t.active, "
    "t.setup_done, t.created_at, "
    "(SELECT COUNT(*) FROM users u WHERE u.tenant_id = t.id AND u.deleted = 0) FROM tenants t ";

std::vector<StoreSummary> ReadStores(const Rows& rows) {
  std::vector<StoreSummary> stores;
  for (size_t i = 0; i < rows.size(); ++i) {
    StoreSummary s;
    s.tenant.id = rows.Int(i, 0);
    s.tenant.name = rows.Text(i, 1);
    s.tenant.slug = rows.Text(i, 2);
    s.tenant.address = rows.Text(i, 3);
    s.tenant.phone = rows.Text(i, 4);
    s.tenant.receipt_text = rows.Text(i, 5);
    s.tenant.time_zone = rows.Text(i, 6);
    s.tenant.active = rows.Bool(i, 7);
    s.tenant.setup_done = rows.Bool(i, 8);
    s.tenant.created_at = rows.Int(i, 9);
    s.user_count = rows.Int(i, 10);
    stores.push_back(std::move(s));
  }
  return stores;
}

}  // namespace

Result<std::vector<StoreSummary>> ListStores(Transaction& tx) {
  // Sorting by id gives creation order, matching the header's oldest first.
  Result<Rows> rows = tx.Query(std::string(kStoreColumns) + "ORDER BY t.id");
  if (!rows.ok()) return rows.status();
  return ReadStores(*rows);
}

Result<StoreSummary> GetStore(Transaction& tx, int64_t tenant_id) {
  Result<Rows> rows = tx.QueryOne(std::string(kStoreColumns) + "WHERE t.id = $1", {tenant_id},
                                  "Toko tidak ditemukan");
  if (!rows.ok()) return rows.status();
  // Reuses the list mapper on the single-row result and takes its first store.
  return ReadStores(*rows).front();
}

Status UpdateDetails(Transaction& tx, int64_t tenant_id, const std::string& name,
                     const std::string& address, const std::string& phone, int64_t* changed) {
  // `changed` receives the matched row count, 0 when no store has that id.
  return tx.Exec("UPDATE tenants SET name = $2, address = $3, phone = $4 WHERE id = $1",
                 {tenant_id, name, address, phone}, changed);
}

Status ToggleActive(Transaction& tx, int64_t tenant_id, int64_t* changed) {
  // Arithmetic flip on a 0/1 flag: 1 becomes 0 and 0 becomes 1, in one statement with no prior
  // read.
  return tx.Exec("UPDATE tenants SET active = 1 - active WHERE id = $1", {tenant_id}, changed);
}

Status RevokeStoreTokens(Transaction& tx, int64_t tenant_id) {
  // Touches only tokens not yet revoked; already revoked ones are left as they are.
  return tx.Exec("UPDATE tokens SET revoked = 1 WHERE tenant_id = $1 AND revoked = 0", {tenant_id});
}

}  // namespace dagamora::cloud::platform_repository
