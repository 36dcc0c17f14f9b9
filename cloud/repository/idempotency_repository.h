// Idempotency keys of a store's requests. The UNIQUE (tenant_id, idem_key)
// constraint decides which of two requests with one key goes first, also
// across service instances: Claim never reads before it writes. Each
// function runs one statement in the handed transaction.
#pragma once

#include <optional>

#include "cloud/storage/database.h"

namespace dagamora::cloud::idempotency_repository {

struct Record {
  std::string request_hash;
  std::optional<int64_t> resource_id;
  std::optional<std::string> response;
  int64_t created_at = 0;
};

// Forgets the key when it was stored before `before` (expired).
Status DeleteExpired(Transaction& tx, int64_t tenant_id, const std::string& key, int64_t before);
// True when this transaction now owns the key; false when it was already
// taken (on PostgreSQL after waiting for the owner's transaction to end).
Result<bool> Claim(Transaction& tx, int64_t tenant_id, const std::string& key,
                   const std::string& request_hash, int64_t now);
// kNotFound when absent.
Result<Record> Get(Transaction& tx, int64_t tenant_id, const std::string& key);
Status Complete(Transaction& tx, int64_t tenant_id, const std::string& key,
                std::optional<int64_t> resource_id, const std::optional<std::string>& response);

}  // namespace dagamora::cloud::idempotency_repository
