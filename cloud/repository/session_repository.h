// Cashier shifts. Each function runs one statement in the handed
// transaction, scoped by tenant_id. At most one shift per user is OPEN (a
// partial unique index), so opening a second one is kConflict.
#pragma once

#include <vector>

#include "cloud/models/records.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::session_repository {

// The new shift's id; kConflict when the user already has one open.
Result<int64_t> InsertOpen(Transaction& tx, int64_t tenant_id, int64_t user_id, Money start_amount,
                           const std::string& start_denoms, int64_t now);
// The user's open shift, locked until the transaction ends; kNotFound when
// there is none.
Result<CashierSession> GetOpenForUpdate(Transaction& tx, int64_t tenant_id, int64_t user_id);
// The user's open shift, if any (a plain read).
Result<std::optional<CashierSession>> FindOpen(Transaction& tx, int64_t tenant_id, int64_t user_id);
// Adds a cash sale to an open shift and answers the drawer balance after it.
Result<Money> AddCashSale(Transaction& tx, int64_t tenant_id, int64_t session_id, Money amount);
// Closes an open shift; `changed` is 0 when it was not open.
Status Close(Transaction& tx, int64_t tenant_id, int64_t session_id, int64_t now, Money calculated,
             Money physical, const std::string& end_denoms, int64_t* changed);
// The shifts started in [from, to) with their cashier's name, newest first.
Result<std::vector<CashierSession>> List(Transaction& tx, int64_t tenant_id, int64_t from,
                                         int64_t to);
Result<CashierSession> Get(Transaction& tx, int64_t tenant_id, int64_t session_id);

}  // namespace dagamora::cloud::session_repository
