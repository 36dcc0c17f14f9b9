#include "backend/repository/session_repository.h"

namespace dagamora {
namespace {

// The ten leading columns that the shift listings share: id, user id, user
// name, start, end, status and the four amounts.
CashierSession ReadSessionFigures(Row& row) {
  CashierSession s;
  s.id = row.Int(0);
  s.user_id = row.Int(1);
  s.username = row.Text(2);
  s.start_time = row.Text(3);
  s.end_time = row.Text(4);
  s.status = row.Text(5);
  s.start_amount = row.Real(6);
  s.end_amount_calculated = row.Real(7);
  s.end_amount_physical = row.Real(8);
  s.difference = row.Real(9);
  return s;
}

}  // namespace

Result<CashierSession> SessionRepository::GetOpenSession(int64_t user_id, Transaction* tx) {
  CashierSession s;
  RETURN_IF_ERROR(db_->QueryRow(
      tx,
      "SELECT s.id, s.user_id, u.username, s.start_time, s.status, s.start_amount, "
      "IFNULL(s.start_denoms, '') FROM cashier_sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.user_id = ? AND s.status = 'OPEN' ORDER BY s.id LIMIT 1",
      {user_id}, [&](Row& row) {
        s.id = row.Int(0);
        s.user_id = row.Int(1);
        s.username = row.Text(2);
        s.start_time = row.Text(3);
        s.status = row.Text(4);
        s.start_amount = row.Real(5);
        s.start_denoms = row.Text(6);
      }));
  return s;
}

Result<CashierSession> SessionRepository::GetSession(int64_t id, Transaction* tx) {
  CashierSession s;
  RETURN_IF_ERROR(db_->QueryRow(
      tx,
      "SELECT s.id, s.user_id, IFNULL(u.username, ''), s.start_time, IFNULL(s.end_time, ''), "
      "s.status, s.start_amount, IFNULL(s.end_amount_calculated, 0), "
      "IFNULL(s.end_amount_physical, 0), IFNULL(s.difference, 0), IFNULL(s.start_denoms, ''), "
      "IFNULL(s.end_denoms, '') FROM cashier_sessions s LEFT JOIN users u ON u.id = s.user_id "
      "WHERE s.id = ?",
      {id}, [&](Row& row) {
        s = ReadSessionFigures(row);
        s.start_denoms = row.Text(10);
        s.end_denoms = row.Text(11);
      }));
  return s;
}

Status SessionRepository::OpenSession(CashierSession& session, Transaction* tx) {
  Result<int64_t> id =
      db_->Insert(tx,
                  "INSERT INTO cashier_sessions (user_id, status, start_amount, start_denoms) "
                  "VALUES (?, 'OPEN', ?, ?)",
                  {session.user_id, session.start_amount, session.start_denoms});
  if (!id.ok()) return id.status();
  session.id = *id;
  return Status::Ok();
}

Result<bool> SessionRepository::CloseSession(const CashierSession& session, Transaction* tx) {
  Result<int64_t> changed = db_->Exec(
      tx,
      "UPDATE cashier_sessions SET end_time = CURRENT_TIMESTAMP, status = 'CLOSED', "
      "end_amount_calculated = ?, end_amount_physical = ?, difference = ?, end_denoms = ? "
      "WHERE id = ? AND status = 'OPEN'",
      {session.end_amount_calculated, session.end_amount_physical, session.difference,
       session.end_denoms, session.id});
  if (!changed.ok()) return changed.status();
  return *changed > 0;
}

Result<std::vector<CashierSession>> SessionRepository::GetAllSessions(Transaction* tx) {
  std::vector<CashierSession> sessions;
  RETURN_IF_ERROR(db_->Query(
      tx,
      "SELECT s.id, s.user_id, u.username, s.start_time, IFNULL(s.end_time, ''), s.status, "
      "s.start_amount, IFNULL(s.end_amount_calculated, 0), IFNULL(s.end_amount_physical, 0), "
      "IFNULL(s.difference, 0) FROM cashier_sessions s JOIN users u ON u.id = s.user_id "
      "ORDER BY s.id DESC",
      {}, [&](Row& row) {
        CashierSession s = ReadSessionFigures(row);
        sessions.push_back(std::move(s));
      }));
  return sessions;
}

Result<double> SessionRepository::GetSessionSales(int64_t session_id, Transaction* tx) {
  double total = 0;
  RETURN_IF_ERROR(db_->QueryRow(tx,
                                "SELECT COALESCE(SUM(amount), 0) FROM cashier_transactions "
                                "WHERE session_id = ? AND type = 'SALE'",
                                {session_id}, [&](Row& row) { total = row.Real(0); }));
  return total;
}

}  // namespace dagamora
