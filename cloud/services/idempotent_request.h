// The first step of a request sent with an Idempotency-Key, inside the
// request's own transaction: the key is claimed through the unique
// constraint (never looked up first), so of two requests with one key, also
// at two instances of the service, exactly one goes on.
//
// Answers nullopt when this transaction now owns the key: do the work, then
// idempotency_repository::Complete it in the same transaction. Answers the
// first request's record when it was the same request (same `request_hash`,
// and finished); the caller answers from it and stores nothing. kInvalid
// when the key was used for another request. Keys older than the window are
// forgotten first.
#pragma once

#include <optional>
#include <string>

#include "cloud/repository/idempotency_repository.h"

namespace dagamora::cloud {

// How long a key is remembered: longer than a terminal may hold a sale
// back (7 days), so a sale resent after its answer was lost is never stored
// twice.
inline constexpr int64_t kIdempotencyWindow = 8 * 86400;

Result<std::optional<idempotency_repository::Record>> ClaimOrReplay(Transaction& tx,
                                                                    int64_t tenant_id,
                                                                    const std::string& key,
                                                                    const std::string& request_hash,
                                                                    int64_t now);

}  // namespace dagamora::cloud
