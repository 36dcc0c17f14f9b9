// Cashier shifts and the drawer ledger.
//
// Open: one open shift per user (kConflict otherwise); the starting cash is
// counted by denomination (denominations.h) and may not exceed the vault
// (kInvalid); the vault is debited ("SESSION_START") and the drawer ledger
// starts with the same amount. Close: expected cash = start + cash sales,
// difference = counted - expected; the counted cash goes back to the vault
// ("SESSION_END") and leaves the drawer; the shift becomes "CLOSED". Each is
// one transaction. The acting user is always the caller.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <optional>
#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

class SessionService {
 public:
  explicit SessionService(Database& db, Clock clock = SystemClock());

  // The caller's open shift, if any.
  Result<std::optional<CashierSession>> Current(const AuthContext& ctx);
  Result<CashierSession> Open(const AuthContext& ctx, Money start_amount,
                              const std::string& start_denoms);
  // kConflict when the caller has no open shift.
  Result<CashierSession> Close(const AuthContext& ctx, Money counted,
                               const std::string& end_denoms);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace dagamora::cloud
