// Version 5 of the cloud schema: the drawer ledger is read by day ranges
// (the reports centre), like the other ledgers, so it gets their time index.
#pragma once

namespace dagamora::cloud {

inline constexpr const char* kSchemaV5 = R"sql(
CREATE INDEX cashier_transactions_time ON cashier_transactions (tenant_id, created_at);
)sql";

}  // namespace dagamora::cloud
