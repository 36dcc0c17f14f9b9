// OutboxDelivery: the background thread that hands the outbox's pending
// sales to the cloud service.
//
// Oldest first: each round sends the oldest pending sale among the users
// that hold a session and are not waiting out a back-off; a user's sales go
// one at a time, in the order queued, and only with that user's own session
// (sales of a user without one wait). Each is POSTed to {base_url}/orders
// with the stored body unchanged and its Idempotency-Key, so a sale sent
// again (the process died before the answer was stored) is replayed by the
// service, not made twice.
//
// Outcomes: 2xx removes the sale. 401 forgets that user's session; the sale
// stays pending with no attempt counted. 408, 429, 5xx, any other answer
// outside 4xx, a network error or the client's deadline count an attempt and
// hold that user's sales back 1, 2, 4 ... 60 s (Backoff); a new session for
// the user ends the wait. Any other 4xx refuses the sale with the service's
// JSON "message", or "HTTP <code>" when it has none; later sales go on.
//
// The thread wakes at once when the service reports a change (a sale
// queued or made pending again, a session set). The log names sales by
// key, never a token.
//
// Lifetime: the service and the client must outlive this object. Stop()
// (and the destructor) shuts the client down, so a request in flight ends
// at once, and joins the thread. Start/Stop from one controlling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "backend/platform/http/client.h"
#include "backend/services/outbox_service.h"

namespace dagamora {

class OutboxDelivery {
 public:
  // The wait after the n-th failure in a row (n >= 1).
  using Backoff = std::function<std::chrono::milliseconds(int failures)>;
  // 1 s, 2 s, 4 s ... at most 60 s.
  static std::chrono::milliseconds DefaultBackoff(int failures);

  OutboxDelivery(OutboxService& outbox, http::Client& client, Backoff backoff = DefaultBackoff);
  ~OutboxDelivery();
  OutboxDelivery(const OutboxDelivery&) = delete;
  OutboxDelivery& operator=(const OutboxDelivery&) = delete;

  void Start();
  void Stop();

  // Makes the thread look for work now. Safe from any thread.
  void Wake();

 private:
  using Clock = std::chrono::steady_clock;

  // A user's run of failures, under the session it happened with.
  struct UserBackoff {
    uint64_t session_serial = 0;
    int failures = 0;
    Clock::time_point next_try;
  };

  void Run();
  // Delivers at most one sale. Returns when to look again: now after a
  // delivery, the end of the first back-off when all wait, nullopt when
  // nothing can go until something changes.
  std::optional<Clock::time_point> Step();
  void Deliver(const StoredOutboxOrder& sale, const CloudSession& session, UserBackoff& backoff);
  bool Stopping();

  OutboxService& outbox_;
  http::Client& client_;
  Backoff backoff_;

  std::mutex mu_;  // guards stopping_ and woken_
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  std::thread thread_;

  std::map<int64_t, UserBackoff> waits_;  // the worker thread's own
};

}  // namespace dagamora
