/*
 * Keeps one idempotency_keys row per (tenant_id, idem_key). Claim creates it with the request hash
 * and time, Complete later fills in resource_id and response, and Get reads all four fields back.
 * DeleteExpired removes the row only when it is older than a cutoff, which lets a later Claim take
 * the same key again.
 */
#include "cloud/repository/idempotency_repository.h"

namespace dagamora::cloud::idempotency_repository {

// The comparison is strict: with before = 1000, a key created at 999 is removed and one created at
// 1000 is kept.
Status DeleteExpired(Transaction& tx, int64_t tenant_id, const std::string& key, int64_t before) {
  return tx.Exec(
      "DELETE FROM idempotency_keys WHERE tenant_id = $1 AND idem_key = $2 AND created_at < $3",
      {tenant_id, key, before});
}

Result<bool> Claim(Transaction& tx, int64_t tenant_id, const std::string& key,
                   const std::string& request_hash, int64_t now) {
  Result<Rows> rows = tx.Query(
      "INSERT INTO idempotency_keys (tenant_id, idem_key, request_hash, created_at) "
      "VALUES ($1, $2, $3, $4) ON CONFLICT (tenant_id, idem_key) DO NOTHING RETURNING id",
      {tenant_id, key, request_hash, now});
  if (!rows.ok()) return rows.status();
  // RETURNING id yields a row only when the insert happened; on a conflict, DO NOTHING returns no
  // row, so an empty result means the key was already taken.
  return !rows->empty();
}

Result<Record> Get(Transaction& tx, int64_t tenant_id, const std::string& key) {
  Result<Rows> rows = tx.QueryOne(
      "SELECT request_hash, resource_id, response, created_at FROM idempotency_keys "
      "WHERE tenant_id = $1 AND idem_key = $2",
      {tenant_id, key}, "Kunci idempotensi tidak ditemukan");
  if (!rows.ok()) return rows.status();
  // Columns are read by position in the SELECT order; resource_id and response are read as
  // optional because Complete may not have run yet.
  return Record{rows->Text(0, 0), rows->OptInt(0, 1), rows->OptText(0, 2), rows->Int(0, 3)};
}

Status Complete(Transaction& tx, int64_t tenant_id, const std::string& key,
                std::optional<int64_t> resource_id, const std::optional<std::string>& response) {
  return tx.Exec(
      "UPDATE idempotency_keys SET resource_id = $3, response = $4 "
      "WHERE tenant_id = $1 AND idem_key = $2",
      {tenant_id, key, resource_id, response});
}

}  // namespace dagamora::cloud::idempotency_repository
