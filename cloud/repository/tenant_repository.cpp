/*
 * Creates, reads and updates store rows in tenants. Get and GetBySlug share one SELECT prefix and
 * ReadOne, which turns a QueryOne result into a Tenant and passes any error status through
 * unchanged. The updates change only the columns they name, keyed by id.
 */
#include "cloud/repository/tenant_repository.h"

namespace dagamora::cloud::tenant_repository {
namespace {

// Holds the whole SELECT up to the table name, so callers append only a WHERE clause. Its column
// order is the index order ReadOne uses.
constexpr const char* kColumns =
    "SELECT id, name, slug, address, phone, receipt_text, time_zone, active, setup_done, "
    "created_at FROM tenants ";

// Takes the query result as it comes, so a failed lookup or one with no row returns that status,
// and row 0 is read only on success.
Result<Tenant> ReadOne(Result<Rows> rows) {
  if (!rows.ok()) return rows.status();
  Tenant t;
  t.id = rows->Int(0, 0);
  t.name = rows->Text(0, 1);
  t.slug = rows->Text(0, 2);
  t.address = rows->Text(0, 3);
  t.phone = rows->Text(0, 4);
  t.receipt_text = rows->Text(0, 5);
  t.time_zone = rows->Text(0, 6);
  t.active = rows->Bool(0, 7);
  t.setup_done = rows->Bool(0, 8);
  t.created_at = rows->Int(0, 9);
  return t;
}

}  // namespace

Result<int64_t> Insert(Transaction& tx, const Tenant& t) {
  return tx.Insert(
      "INSERT INTO tenants (name, slug, address, phone, receipt_text, time_zone, active, "
      "setup_done, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
      {t.name, t.slug, t.address, t.phone, t.receipt_text, t.time_zone, t.active, t.setup_done,
       t.created_at});
}

Result<Tenant> Get(Transaction& tx, int64_t tenant_id) {
  return ReadOne(
      tx.QueryOne(std::string(kColumns) + "WHERE id = $1", {tenant_id}, "Toko tidak ditemukan"));
}

Result<Tenant> GetBySlug(Transaction& tx, const std::string& slug) {
  return ReadOne(
      tx.QueryOne(std::string(kColumns) + "WHERE slug = $1", {slug}, "Toko tidak ditemukan"));
}

Status UpdateProfile(Transaction& tx, int64_t tenant_id, const std::string& name,
                     const std::string& address, const std::string& phone,
                     const std::string& receipt_text) {
  return tx.Exec(
      "UPDATE tenants SET name = $2, address = $3, phone = $4, receipt_text = $5 WHERE id = $1",
      {tenant_id, name, address, phone, receipt_text});
}

Status MarkSetupDone(Transaction& tx, int64_t tenant_id) {
  // setup_done is written as 1 and read back as a bool in column 8.
  return tx.Exec("UPDATE tenants SET setup_done = 1 WHERE id = $1", {tenant_id});
}

Status SetActive(Transaction& tx, int64_t tenant_id, bool active) {
  return tx.Exec("UPDATE tenants SET active = $2 WHERE id = $1", {tenant_id, active});
}

}  // namespace dagamora::cloud::tenant_repository
