// The bound methods of the sales outbox.
#include "backend/api/api.h"

namespace dagamora {

Status API::SetCloudSession(std::string base_url, std::string token, int64_t user_id) {
  return services_.outbox_service->SetCloudSession(base_url, token, user_id);
}

Status API::QueueOutboxOrder(OutboxEntry entry) { return services_.outbox_service->Queue(entry); }

Result<Json> API::GetOutboxStatus() {
  Result<OutboxStatus> status = services_.outbox_service->GetStatus();
  if (!status.ok()) return status.status();
  return OutboxStatusJson(*status);
}

Status API::RetryOutboxOrder(std::string idempotency_key) {
  return services_.outbox_service->Retry(idempotency_key);
}

Status API::DiscardOutboxOrder(std::string idempotency_key) {
  return services_.outbox_service->Discard(idempotency_key);
}

}  // namespace dagamora
