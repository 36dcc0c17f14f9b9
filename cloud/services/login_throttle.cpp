/*
 * Throttles sign-ins per store ID and username inside the caller's transaction. Check counts the
 * failures in the trailing window through login_attempt_repository and refuses once the limit is
 * reached. RecordFailure and Clear pass straight through to the repository.
 */
#include "cloud/services/login_throttle.h"

#include <algorithm>

#include "cloud/repository/login_attempt_repository.h"

namespace dagamora::cloud::login_throttle {

Status Check(Transaction& tx, const std::string& store_slug, const std::string& username,
             int64_t now, int64_t* retry_after) {
  auto window =
      login_attempt_repository::FailuresSince(tx, store_slug, username, now - kWindowSeconds);
  if (!window.ok()) return window.status();
  if (window->failures < kMaxFailures) return Status::Ok();
  // The wait runs until the oldest counted failure leaves the window, and is at least 1 second.
  // Example: oldest 1000, window 900, now 1500 gives 400 seconds, shown as (400+59)/60 = 7
  // minutes, rounded up.
  int64_t wait = std::max<int64_t>(1, window->oldest + kWindowSeconds - now);
  if (retry_after) *retry_after = wait;
  return Status::Error(StatusCode::kTooManyRequests,
                       "Terlalu banyak percobaan masuk yang gagal. Coba lagi dalam " +
                           std::to_string((wait + 59) / 60) + " menit.");
}

Status RecordFailure(Transaction& tx, int64_t tenant_id, const std::string& store_slug,
                     const std::string& username, int64_t now) {
  return login_attempt_repository::RecordFailure(tx, tenant_id, store_slug, username, now);
}

Status Clear(Transaction& tx, const std::string& store_slug, const std::string& username) {
  return login_attempt_repository::Clear(tx, store_slug, username);
}

}  // namespace dagamora::cloud::login_throttle
