// Sign-in throttling: after kMaxFailures failed sign-ins for one store ID and
// username within kWindowSeconds, further attempts are refused until the
// oldest failure leaves the window. Kept in the database, so every instance
// of the service sees the same count.
#pragma once

#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::login_throttle {

inline constexpr int64_t kMaxFailures = 5;
inline constexpr int64_t kWindowSeconds = 15 * 60;

// kTooManyRequests when the pair is throttled; `retry_after` then receives
// the seconds until the next attempt is allowed.
Status Check(Transaction& tx, const std::string& store_slug, const std::string& username,
             int64_t now, int64_t* retry_after);
Status RecordFailure(Transaction& tx, int64_t tenant_id, const std::string& store_slug,
                     const std::string& username, int64_t now);
Status Clear(Transaction& tx, const std::string& store_slug, const std::string& username);

}  // namespace dagamora::cloud::login_throttle
