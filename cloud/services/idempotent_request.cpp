/*
 * Claims an Idempotency-Key inside the caller's transaction, or hands back the earlier request's
 * record so the caller can replay it.
 */
#include "cloud/services/idempotent_request.h"

namespace dagamora::cloud {

Result<std::optional<idempotency_repository::Record>> ClaimOrReplay(Transaction& tx,
                                                                    int64_t tenant_id,
                                                                    const std::string& key,
                                                                    const std::string& request_hash,
                                                                    int64_t now) {
  // Expired rows for this tenant and key are removed first, so a key older than kIdempotencyWindow
  // is claimed afresh rather than replayed.
  RETURN_IF_ERROR(
      idempotency_repository::DeleteExpired(tx, tenant_id, key, now - kIdempotencyWindow));
  Result<bool> claimed = idempotency_repository::Claim(tx, tenant_id, key, request_hash, now);
  if (!claimed.ok()) return claimed.status();
  // A true claim means this transaction now owns the key; that is signalled by an empty optional.
  if (*claimed) return std::optional<idempotency_repository::Record>();
  Result<idempotency_repository::Record> first = idempotency_repository::Get(tx, tenant_id, key);
  if (!first.ok()) return first.status();
  // A different hash is refused as a reuse for another request. So is a record holding neither a
  // resource id nor a response.
  if (first->request_hash != request_hash || (!first->resource_id && !first->response)) {
    return Status::Error(StatusCode::kInvalid,
                         "Idempotency-Key sudah dipakai untuk permintaan lain");
  }
  return std::optional<idempotency_repository::Record>(std::move(*first));
}

}  // namespace dagamora::cloud
