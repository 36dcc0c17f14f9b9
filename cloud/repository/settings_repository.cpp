/*
 * Reads and writes a store's single settings row, keyed by tenant_id. InsertDefault sets only
 * tenant_id and updated_at, so every other column takes its table default. Get maps the row into
 * Settings by column position. Update rewrites every column, while UpdateBridgeToken and
 * UpdateTaxRate each change one column. Every write sets updated_at to the caller's now.
 */
#include "cloud/repository/settings_repository.h"

namespace dagamora::cloud::settings_repository {

// ON CONFLICT makes a repeat call for the same tenant change nothing, so it never resets settings
// that already exist.
Status InsertDefault(Transaction& tx, int64_t tenant_id, int64_t now) {
  return tx.Exec(
      "INSERT INTO settings (tenant_id, updated_at) VALUES ($1, $2) "
      "ON CONFLICT (tenant_id) DO NOTHING",
      {tenant_id, now});
}

Result<std::optional<Settings>> Get(Transaction& tx, int64_t tenant_id) {
  Result<Rows> rows = tx.Query(
      "SELECT tax_rate_hundredths, tax_type, printer_name, refresh_interval_sec, "
      "print_session_slip, cash_drawer_enabled, bridge_token, bridge_port, allowed_origins, "
      "receipt_logo, decimal_digits FROM settings WHERE tenant_id = $1",
      {tenant_id});
  if (!rows.ok()) return rows.status();
  // A store without a row gets an empty optional, not an error.
  if (rows->empty()) return std::optional<Settings>();
  // The column indexes below follow the SELECT list order, so a column added to one must be added
  // to the other at the same place.
  Settings s;
  s.tax_rate_hundredths = rows->Int(0, 0);
  s.tax_type = rows->Text(0, 1);
  s.printer_name = rows->Text(0, 2);
  s.refresh_interval_sec = rows->Int(0, 3);
  s.print_session_slip = rows->Bool(0, 4);
  s.cash_drawer_enabled = rows->Bool(0, 5);
  s.bridge_token = rows->Text(0, 6);
  s.bridge_port = rows->Int(0, 7);
  s.allowed_origins = rows->Text(0, 8);
  s.receipt_logo = rows->Text(0, 9);
  s.decimal_digits = rows->Int(0, 10);
  return std::optional<Settings>(std::move(s));
}

Status Update(Transaction& tx, int64_t tenant_id, const Settings& s, int64_t now) {
  // $2 to $12 follow the field order in the parameter list below and $13 is the time; the SQL and
  // the list must change together.
  return tx.Exec(
      "UPDATE settings SET tax_rate_hundredths = $2, tax_type = $3, printer_name = $4, "
      "refresh_interval_sec = $5, print_session_slip = $6, cash_drawer_enabled = $7, "
      "bridge_token = $8, bridge_port = $9, allowed_origins = $10, receipt_logo = $11, "
      "decimal_digits = $12, updated_at = $13 WHERE tenant_id = $1",
      {tenant_id, s.tax_rate_hundredths, s.tax_type, s.printer_name, s.refresh_interval_sec,
       s.print_session_slip, s.cash_drawer_enabled, s.bridge_token, s.bridge_port,
       s.allowed_origins, s.receipt_logo, s.decimal_digits, now});
}

Status UpdateBridgeToken(Transaction& tx, int64_t tenant_id, const std::string& bridge_token,
                         int64_t now) {
  return tx.Exec("UPDATE settings SET bridge_token = $2, updated_at = $3 WHERE tenant_id = $1",
                 {tenant_id, bridge_token, now});
}

Status UpdateTaxRate(Transaction& tx, int64_t tenant_id, int64_t tax_rate_hundredths, int64_t now) {
  return tx.Exec(
      "UPDATE settings SET tax_rate_hundredths = $2, updated_at = $3 WHERE tenant_id = $1",
      {tenant_id, tax_rate_hundredths, now});
}

}  // namespace dagamora::cloud::settings_repository
