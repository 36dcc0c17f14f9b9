// The sales outbox: sales the page could not hand to the cloud service,
// kept on this PC until the service takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/models/json_codec.h"

namespace dagamora {

inline constexpr const char* kOutboxPending = "pending";
inline constexpr const char* kOutboxRefused = "refused";

// A sale as the page queues it.
struct OutboxEntry {
  std::string idempotency_key;
  int64_t user_id = 0;  // the signed-in cloud user whose session delivers it
  std::string user_name;
  std::string sold_at;  // as given; the cloud service checks its form
  // The JSON object the page POSTed to the service's /orders. Also taken as
  // a text holding that object, which is then kept byte for byte.
  Json body;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("idempotency_key", s.idempotency_key);
    v("user_id", s.user_id);
    v("user_name", s.user_name);
    v("sold_at", s.sold_at);
    v("body", s.body);
  }
};

// One stored sale as the page sees it (the body stays on the host).
struct OutboxItem {
  std::string idempotency_key;
  int64_t user_id = 0;
  std::string user_name;
  std::string sold_at;
  std::string queued_at;  // RFC 3339 UTC
  std::string state;      // kOutboxPending or kOutboxRefused
  int64_t attempts = 0;   // deliveries tried that did not succeed
  std::string last_error;
  double final_amount = 0;  // the body's final_amount, 0 when it has none

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("idempotency_key", s.idempotency_key);
    v("user_id", s.user_id);
    v("user_name", s.user_name);
    v("sold_at", s.sold_at);
    v("queued_at", s.queued_at);
    v("state", s.state);
    v("attempts", s.attempts);
    v("last_error", s.last_error);
    v("final_amount", s.final_amount);
  }
};

struct OutboxStatus {
  int64_t pending = 0;
  int64_t refused = 0;
  std::vector<OutboxItem> entries;  // oldest first

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("pending", s.pending);
    v("refused", s.refused);
    v("entries", s.entries);
  }
};

// The JSON form of the status; unlike other lists, an empty `entries` is []
// rather than null, since the page counts and walks it as it comes.
Json OutboxStatusJson(const OutboxStatus& status);

}  // namespace dagamora
