/*
 * Records failed sign-ins, counts them in a time window, and clears them, all keyed by store_slug
 * and username. tenant_id is stored but never used to filter, so attempts against a store ID that
 * names no store are counted the same way.
 */
#include "cloud/repository/login_attempt_repository.h"

namespace dagamora::cloud::login_attempt_repository {

Status RecordFailure(Transaction& tx, int64_t tenant_id, const std::string& store_slug,
                     const std::string& username, int64_t now) {
  return tx.Exec(
      "INSERT INTO login_attempts (tenant_id, store_slug, username, created_at) "
      "VALUES ($1, $2, $3, $4)",
      {tenant_id, store_slug, username, now});
}

Result<Window> FailuresSince(Transaction& tx, const std::string& store_slug,
                             const std::string& username, int64_t since) {
  // COUNT always yields one row. MIN is NULL when nothing matches, and COALESCE turns that into 0.
  // The comparison is strict: with since = 100 and failures at 100 and 150, the result is 1
  // failure, oldest 150.
  Result<Rows> rows = tx.Query(
      "SELECT COUNT(*), COALESCE(MIN(created_at), 0) FROM login_attempts "
      "WHERE store_slug = $1 AND username = $2 AND created_at > $3",
      {store_slug, username, since});
  if (!rows.ok()) return rows.status();
  return Window{rows->Int(0, 0), rows->Int(0, 1)};
}

Status Clear(Transaction& tx, const std::string& store_slug, const std::string& username) {
  // Removes every recorded failure for the pair, whatever its age or tenant_id.
  return tx.Exec("DELETE FROM login_attempts WHERE store_slug = $1 AND username = $2",
                 {store_slug, username});
}

}  // namespace dagamora::cloud::login_attempt_repository
