// Failed sign-ins, kept per store ID and username (the store may not exist).
// Each function runs one statement in the handed transaction.
#pragma once

#include "cloud/storage/database.h"

namespace dagamora::cloud::login_attempt_repository {

struct Window {
  int64_t failures = 0;
  int64_t oldest = 0;  // time of the oldest failure counted, 0 when none
};

// `tenant_id` is 0 when the store ID names no store.
Status RecordFailure(Transaction& tx, int64_t tenant_id, const std::string& store_slug,
                     const std::string& username, int64_t now);
Result<Window> FailuresSince(Transaction& tx, const std::string& store_slug,
                             const std::string& username, int64_t since);
Status Clear(Transaction& tx, const std::string& store_slug, const std::string& username);

}  // namespace dagamora::cloud::login_attempt_repository
