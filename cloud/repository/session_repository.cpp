/*
 * Reads and changes cashier shifts with SQL on the handed transaction, every statement filtered by
 * tenant_id. FindOpen, List and Get share the kColumns and kFrom text, and Read maps a row into a
 * CashierSession by column position, so the three must stay in step. AddCashSale and Close match
 * only status = 'OPEN', so once a shift is CLOSED it takes no more sales and cannot be closed
 * again. GetOpenForUpdate locks the row first, then rereads it through Get.
 */
#include "cloud/repository/session_repository.h"

namespace dagamora::cloud::session_repository {
namespace {

// Column order here is the index order Read uses. The username is COALESCEd to empty text, so a
// shift whose user row is absent still reads.
constexpr const char* kColumns =
    "s.id, s.user_id, COALESCE(u.username, ''), s.status, s.start_time, s.end_time, "
    "s.start_amount, s.start_denoms, s.cash_sales, s.end_amount_calculated, "
    "s.end_amount_physical, s.difference, s.end_denoms";
// The LEFT JOIN keeps shifts that have no matching user row. Matching on tenant_id as well keeps
// another store's user from supplying the name.
constexpr const char* kFrom =
    " FROM cashier_sessions s LEFT JOIN users u ON u.tenant_id = s.tenant_id AND u.id = s.user_id ";
constexpr const char* kMissing = "Tidak ada sesi kasir yang terbuka";

// Columns 5 and 9 to 12 are filled only by Close, so an open shift has them NULL; that is why they
// use the Opt readers.
CashierSession Read(const Rows& rows, size_t r) {
  CashierSession s;
  s.id = rows.Int(r, 0);
  s.user_id = rows.Int(r, 1);
  s.username = rows.Text(r, 2);
  s.status = rows.Text(r, 3);
  s.start_time = rows.Int(r, 4);
  s.end_time = rows.OptInt(r, 5);
  s.start_amount = rows.Int(r, 6);
  s.start_denoms = rows.Text(r, 7);
  s.cash_sales = rows.Int(r, 8);
  s.end_amount_calculated = rows.OptInt(r, 9);
  s.end_amount_physical = rows.OptInt(r, 10);
  s.difference = rows.OptInt(r, 11);
  s.end_denoms = rows.OptText(r, 12);
  return s;
}

}  // namespace

Result<int64_t> InsertOpen(Transaction& tx, int64_t tenant_id, int64_t user_id, Money start_amount,
                           const std::string& start_denoms, int64_t now) {
  return tx.Insert(
      "INSERT INTO cashier_sessions (tenant_id, user_id, status, start_time, start_amount, "
      "start_denoms) VALUES ($1, $2, 'OPEN', $3, $4, $5) RETURNING id",
      {tenant_id, user_id, now, start_amount, start_denoms});
}

Result<CashierSession> GetOpenForUpdate(Transaction& tx, int64_t tenant_id, int64_t user_id) {
  // The no-op UPDATE locks the row on both engines.
  Result<Rows> rows = tx.QueryOne(
      "UPDATE cashier_sessions SET cash_sales = cash_sales "
      "WHERE tenant_id = $1 AND user_id = $2 AND status = 'OPEN' RETURNING id",
      {tenant_id, user_id}, kMissing);
  if (!rows.ok()) return rows.status();
  // RETURNING gives only the id, so the full row is reread through Get. The lock from the UPDATE
  // lasts until the transaction ends, so the row cannot change between the two statements.
  return Get(tx, tenant_id, rows->Int(0, 0));
}

Result<std::optional<CashierSession>> FindOpen(Transaction& tx, int64_t tenant_id,
                                               int64_t user_id) {
  Result<Rows> rows = tx.Query(std::string("SELECT ") + kColumns + kFrom +
                                   "WHERE s.tenant_id = $1 AND s.user_id = $2 AND "
                                   "s.status = 'OPEN'",
                               {tenant_id, user_id});
  if (!rows.ok()) return rows.status();
  // Having no open shift is not an error here: it answers an empty optional, where
  // GetOpenForUpdate answers kNotFound.
  if (rows->empty()) return std::optional<CashierSession>();
  return std::optional<CashierSession>(Read(*rows, 0));
}

// The balance is computed after the add in the same statement. For example, start_amount 100000
// and cash_sales 50000 with amount 25000 answers 175000. A closed or absent shift matches no row,
// and QueryOne then answers with kMissing.
Result<Money> AddCashSale(Transaction& tx, int64_t tenant_id, int64_t session_id, Money amount) {
  Result<Rows> rows = tx.QueryOne(
      "UPDATE cashier_sessions SET cash_sales = cash_sales + $3 "
      "WHERE tenant_id = $1 AND id = $2 AND status = 'OPEN' "
      "RETURNING start_amount + cash_sales",
      {tenant_id, session_id, amount}, kMissing);
  if (!rows.ok()) return rows.status();
  return rows->Int(0, 0);
}

// difference is physical minus calculated: calculated 175000 and physical 170000 store -5000. A
// second Close matches no row and reports 0 in changed.
Status Close(Transaction& tx, int64_t tenant_id, int64_t session_id, int64_t now, Money calculated,
             Money physical, const std::string& end_denoms, int64_t* changed) {
  return tx.Exec(
      "UPDATE cashier_sessions SET status = 'CLOSED', end_time = $3, end_amount_calculated = $4, "
      "end_amount_physical = $5, difference = $5 - $4, end_denoms = $6 "
      "WHERE tenant_id = $1 AND id = $2 AND status = 'OPEN'",
      {tenant_id, session_id, now, calculated, physical, end_denoms}, changed);
}

Result<std::vector<CashierSession>> List(Transaction& tx, int64_t tenant_id, int64_t from,
                                         int64_t to) {
  Result<Rows> rows = tx.Query(std::string("SELECT ") + kColumns + kFrom +
                                   "WHERE s.tenant_id = $1 AND s.start_time >= $2 AND "
                                   "s.start_time < $3 ORDER BY s.start_time DESC, s.id DESC",
                               {tenant_id, from, to});
  if (!rows.ok()) return rows.status();
  std::vector<CashierSession> list;
  for (size_t r = 0; r < rows->size(); ++r) list.push_back(Read(*rows, r));
  return list;
}

Result<CashierSession> Get(Transaction& tx, int64_t tenant_id, int64_t session_id) {
  Result<Rows> rows = tx.QueryOne(
      std::string("SELECT ") + kColumns + kFrom + "WHERE s.tenant_id = $1 AND s.id = $2",
      {tenant_id, session_id}, "Sesi tidak ditemukan");
  if (!rows.ok()) return rows.status();
  return Read(*rows, 0);
}

}  // namespace dagamora::cloud::session_repository
