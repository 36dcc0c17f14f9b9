// Version 4 of the cloud schema: a sale sent late (kept on a terminal while
// the service was unreachable) keeps its time of sale in orders.created_at,
// so reports place it on its day; received_at is when the service stored it.
// Orders from before this version have NULL and were received when made.
#pragma once

namespace dagamora::cloud {

inline constexpr const char* kSchemaV4 = R"sql(
ALTER TABLE orders ADD COLUMN received_at BIGINT;
)sql";

}  // namespace dagamora::cloud
