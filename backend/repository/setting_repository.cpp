#include "backend/repository/setting_repository.h"

namespace dagamora {

Result<Setting> SettingRepository::Get(Transaction* tx) {
  Setting s;
  RETURN_IF_ERROR(db_->QueryRow(
      tx,
      "SELECT id, store_name, store_address, store_phone, tax_rate, tax_type, receipt_text, "
      "printer_name, refresh_interval_sec, print_session_slip, bridge_token, bridge_port, "
      "allowed_origins FROM settings ORDER BY id LIMIT 1",
      {}, [&](Row& row) {
        s.id = row.Int(0);
        s.store_name = row.Text(1);
        s.store_address = row.Text(2);
        s.store_phone = row.Text(3);
        s.tax_rate = row.Real(4);
        s.tax_type = row.Text(5);
        s.receipt_text = row.Text(6);
        s.printer_name = row.Text(7);
        s.refresh_interval_sec = row.Int(8);
        s.print_session_slip = row.Bool(9);
        s.bridge_token = row.Text(10);
        s.bridge_port = row.Int(11);
        s.allowed_origins = row.Text(12);
      }));
  ApplySettingDefaults(s);
  return s;
}

Status SettingRepository::Update(Setting s, Transaction* tx) {
  ApplySettingDefaults(s);
  return db_
      ->Exec(tx,
             "UPDATE settings SET store_name = ?, store_address = ?, store_phone = ?, "
             "tax_rate = ?, tax_type = ?, receipt_text = ?, printer_name = ?, "
             "refresh_interval_sec = ?, print_session_slip = ?, bridge_token = ?, "
             "bridge_port = ?, allowed_origins = ? WHERE id = ?",
             {s.store_name, s.store_address, s.store_phone, s.tax_rate, s.tax_type, s.receipt_text,
              s.printer_name, s.refresh_interval_sec, s.print_session_slip, s.bridge_token,
              s.bridge_port, s.allowed_origins, s.id})
      .status();
}

Result<bool> SettingRepository::SetTokenIfEmpty(int64_t id, const std::string& token,
                                                Transaction* tx) {
  Result<int64_t> changed = db_->Exec(
      tx, "UPDATE settings SET bridge_token = ? WHERE id = ? AND IFNULL(bridge_token, '') = ''",
      {token, id});
  if (!changed.ok()) return changed.status();
  return *changed > 0;
}

}  // namespace dagamora
