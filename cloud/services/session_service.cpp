/*
 * Opens and closes the caller's cashier shift, each in one write transaction that changes the
 * session row, the store's vault balance and both ledgers together. Open inserts the session first
 * and relies on the repository's kConflict for an already open shift, then debits the vault and
 * writes matching vault and drawer entries. Close reads the open shift, records expected and
 * counted cash, credits the vault with the counted amount and writes the drawer's closing entry.
 * Current only reads the open shift. Entry builds every ledger row with the caller as the acting
 * user.
 */
#include "cloud/services/session_service.h"

#include "cloud/repository/ledger_repository.h"
#include "cloud/repository/session_repository.h"
#include "cloud/services/denominations.h"

namespace dagamora::cloud {
namespace {

// `amount` is signed from that ledger's own side, and `balance_after` is that ledger's balance
// once the entry is applied.
LedgerEntry Entry(const AuthContext& ctx, const char* type, const std::string& description,
                  Money amount, Money balance_after, int64_t session_id, int64_t now) {
  LedgerEntry e;
  e.type = type;
  e.description = description;
  e.amount = amount;
  e.balance_after = balance_after;
  e.user_id = ctx.user_id;
  e.username = ctx.username;
  e.session_id = session_id;
  e.created_at = now;
  return e;
}

}  // namespace

SessionService::SessionService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<std::optional<CashierSession>> SessionService::Current(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  std::optional<CashierSession> session;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    // Having no open shift is not an error here; `session` then stays nullopt.
    auto found = session_repository::FindOpen(tx, ctx.tenant_id, ctx.user_id);
    if (!found.ok()) return found.status();
    session = *found;
    return Status::Ok();
  }));
  return session;
}

Result<CashierSession> SessionService::Open(const AuthContext& ctx, Money start_amount,
                                            const std::string& start_denoms) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  if (start_amount < 0)
    return Status::Error(StatusCode::kInvalid, "Modal awal tidak boleh negatif");
  // The denomination breakdown is checked against start_amount before the transaction, so a
  // mismatch costs no database work.
  RETURN_IF_ERROR(CheckDenominations(start_denoms, start_amount));
  CashierSession session;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // One `now` stamps the session, the vault change and both ledger entries.
    int64_t now = clock_();
    Result<int64_t> id = session_repository::InsertOpen(tx, ctx.tenant_id, ctx.user_id,
                                                        start_amount, start_denoms, now);
    if (id.status().code() == StatusCode::kConflict) {
      return Status::Error(StatusCode::kConflict, "Sesi kasir Anda masih terbuka");
    }
    if (!id.ok()) return id.status();
    RETURN_IF_ERROR(ledger_repository::EnsureVault(tx, ctx.tenant_id, now));
    // The new vault balance, or an empty value when the vault cannot cover the debit. For example,
    // a vault of 500000 and a start of 100000 give a vault entry of -100000 with balance 400000
    // and a drawer entry of +100000 with balance 100000. A start of 600000 gives nothing, and the
    // error ends the transaction.
    auto vault = ledger_repository::ApplyToVault(tx, ctx.tenant_id, -start_amount, now);
    if (!vault.ok()) return vault.status();
    if (!*vault) return Status::Error(StatusCode::kInvalid, "Saldo brankas tidak mencukupi");
    RETURN_IF_ERROR(ledger_repository::InsertVaultEntry(
        tx, ctx.tenant_id,
        Entry(ctx, "SESSION_START", "Modal awal sesi kasir " + ctx.username, -start_amount, **vault,
              *id, now)));
    RETURN_IF_ERROR(ledger_repository::InsertDrawerEntry(
        tx, ctx.tenant_id,
        Entry(ctx, "SESSION_START", "Modal awal", start_amount, start_amount, *id, now)));
    // The shift is read back so the answer holds the stored record rather than the inputs.
    Result<CashierSession> stored = session_repository::Get(tx, ctx.tenant_id, *id);
    if (!stored.ok()) return stored.status();
    session = *stored;
    return Status::Ok();
  }));
  return session;
}

Result<CashierSession> SessionService::Close(const AuthContext& ctx, Money counted,
                                             const std::string& end_denoms) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  if (counted < 0) return Status::Error(StatusCode::kInvalid, "Uang fisik tidak boleh negatif");
  RETURN_IF_ERROR(CheckDenominations(end_denoms, counted));
  CashierSession session;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    Result<CashierSession> open =
        session_repository::GetOpenForUpdate(tx, ctx.tenant_id, ctx.user_id);
    // No open shift is reported as kConflict rather than kNotFound.
    if (open.status().code() == StatusCode::kNotFound) {
      return Status::Error(StatusCode::kConflict, "Tidak ada sesi kasir yang terbuka");
    }
    if (!open.ok()) return open.status();
    // For example, a start of 100000 and cash sales of 250000 give expected 350000. A count of
    // 345000 then leaves a drawer entry of -345000 with balance 5000.
    Money expected = open->cashier_balance();
    int64_t changed = 0;
    RETURN_IF_ERROR(session_repository::Close(tx, ctx.tenant_id, open->id, now, expected, counted,
                                              end_denoms, &changed));
    // `changed` is the number of rows Close updated; any value other than one is reported as the
    // shift already being closed.
    if (changed != 1) return Status::Error(StatusCode::kConflict, "Sesi kasir sudah ditutup");
    RETURN_IF_ERROR(ledger_repository::EnsureVault(tx, ctx.tenant_id, now));
    auto vault = ledger_repository::ApplyToVault(tx, ctx.tenant_id, counted, now);
    if (!vault.ok()) return vault.status();
    // Unlike the debit in Open, a refused credit here is a plain error with no client-facing code.
    if (!*vault) return Status::Error("saldo brankas tidak bisa diperbarui");
    RETURN_IF_ERROR(ledger_repository::InsertVaultEntry(
        tx, ctx.tenant_id,
        Entry(ctx, "SESSION_END", "Setoran tutup sesi kasir " + ctx.username, counted, **vault,
              open->id, now)));
    RETURN_IF_ERROR(
        ledger_repository::InsertDrawerEntry(tx, ctx.tenant_id,
                                             Entry(ctx, "SESSION_END", "Setor ke brankas", -counted,
                                                   expected - counted, open->id, now)));
    Result<CashierSession> closed = session_repository::Get(tx, ctx.tenant_id, open->id);
    if (!closed.ok()) return closed.status();
    session = *closed;
    return Status::Ok();
  }));
  return session;
}

}  // namespace dagamora::cloud
