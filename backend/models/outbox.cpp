#include "backend/models/outbox.h"

namespace dagamora {

Json OutboxStatusJson(const OutboxStatus& status) {
  Json out = ToJson(status);
  if (out["entries"].is_null()) out["entries"] = Json::array();
  return out;
}

}  // namespace dagamora
