#include "backend/services/outbox_delivery.h"

#include <algorithm>

#include "backend/common/log.h"
#include "backend/models/json_codec.h"

namespace dagamora {
namespace {

using std::chrono::milliseconds;

// A database that cannot be read is looked at again after this pause.
constexpr milliseconds kDatabaseRetry{1000};

// The service's JSON "message", or "HTTP <code>".
std::string AnswerText(const http::ClientResponse& answer) {
  Json body = ParseJson(answer.body);
  if (body.is_object()) {
    auto message = body.find("message");
    if (message != body.end() && message->is_string() && !message->get<std::string>().empty()) {
      return message->get<std::string>();
    }
  }
  return "HTTP " + std::to_string(answer.status);
}

std::string OrdersUrl(std::string base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
  return base_url + "/orders";
}

std::string Seconds(milliseconds wait) {
  if (wait.count() < 1000) return std::to_string(wait.count()) + " ms";
  return std::to_string(wait.count() / 1000) + " s";
}

}  // namespace

milliseconds OutboxDelivery::DefaultBackoff(int failures) {
  constexpr milliseconds kMax{60'000};
  if (failures > 6) return kMax;  // 2^6 s is past the cap already
  return std::min(kMax, milliseconds(1000LL << std::max(0, failures - 1)));
}

OutboxDelivery::OutboxDelivery(OutboxService& outbox, http::Client& client, Backoff backoff)
    : outbox_(outbox), client_(client), backoff_(std::move(backoff)) {
  outbox_.SetChangeHook([this] { Wake(); });
}

OutboxDelivery::~OutboxDelivery() {
  Stop();
  outbox_.SetChangeHook({});
}

void OutboxDelivery::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void OutboxDelivery::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  client_.Shutdown();
  if (thread_.joinable()) thread_.join();
}

void OutboxDelivery::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  wake_.notify_all();
}

bool OutboxDelivery::Stopping() {
  std::lock_guard<std::mutex> lock(mu_);
  return stopping_;
}

void OutboxDelivery::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    woken_ = false;
    lock.unlock();
    std::optional<Clock::time_point> next = Step();
    lock.lock();
    auto ready = [this] { return stopping_ || woken_; };
    if (!next) {
      wake_.wait(lock, ready);
    } else if (*next > Clock::now()) {
      wake_.wait_until(lock, *next, ready);
    }
  }
}

std::optional<OutboxDelivery::Clock::time_point> OutboxDelivery::Step() {
  std::map<int64_t, CloudSession> sessions = outbox_.CloudSessions();
  Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> first_wait;
  std::optional<StoredOutboxOrder> oldest;
  for (const auto& [user_id, session] : sessions) {
    UserBackoff& wait = waits_[user_id];
    if (wait.session_serial != session.serial) wait = UserBackoff{session.serial, 0, now};
    if (wait.failures > 0 && wait.next_try > now) {
      first_wait = std::min(first_wait.value_or(wait.next_try), wait.next_try);
      continue;
    }
    Result<std::optional<StoredOutboxOrder>> sale = outbox_.OldestPending(user_id);
    if (!sale.ok()) {
      LogLine("Outbox: cannot read the queued sales: " + sale.status().message());
      return now + kDatabaseRetry;
    }
    if (*sale && (!oldest || (*sale)->id < oldest->id)) oldest = std::move(*sale);
  }
  if (!oldest) return first_wait;
  Deliver(*oldest, sessions[oldest->item.user_id], waits_[oldest->item.user_id]);
  return now;
}

void OutboxDelivery::Deliver(const StoredOutboxOrder& sale, const CloudSession& session,
                             UserBackoff& wait) {
  const std::string& key = sale.item.idempotency_key;
  http::Headers headers = {{"Authorization", "Bearer " + session.token},
                           {"Idempotency-Key", key},
                           {"Content-Type", "application/json"}};
  Result<http::ClientResponse> answer =
      client_.Post(OrdersUrl(session.base_url), headers, sale.body);
  // Cut short by the exit: not the service's failure, nothing to record.
  if (!answer.ok() && Stopping()) return;

  auto record = [&](const std::string& error, bool refused, bool count_attempt) {
    Status stored = outbox_.MarkFailed(key, error, refused, count_attempt);
    if (!stored.ok()) LogLine("Outbox: cannot record sale " + key + ": " + stored.message());
  };
  int status = answer.ok() ? answer->status : 0;
  if (status >= 200 && status < 300) {
    wait.failures = 0;
    Status removed = outbox_.MarkDelivered(key);
    // Left pending, it is sent again; the service replays its first answer.
    if (!removed.ok()) LogLine("Outbox: cannot remove sale " + key + ": " + removed.message());
    LogLine("Outbox: sale " + key + " delivered (HTTP " + std::to_string(status) + ")");
    return;
  }
  if (status == 401) {
    outbox_.ForgetCloudSession(sale.item.user_id, session.token);
    record(AnswerText(*answer), /*refused=*/false, /*count_attempt=*/false);
    LogLine("Outbox: the cloud session of user " + std::to_string(sale.item.user_id) +
            " has ended; its sales wait for the next sign-in");
    return;
  }
  bool transient = status == 0 || status == 408 || status == 429 || status < 400 || status >= 500;
  if (!transient) {
    std::string why = AnswerText(*answer);
    record(why, /*refused=*/true, /*count_attempt=*/true);
    LogLine("Outbox: sale " + key + " refused: " + why);
    return;
  }
  std::string why = answer.ok() ? AnswerText(*answer) : answer.status().message();
  record(why, /*refused=*/false, /*count_attempt=*/true);
  ++wait.failures;
  milliseconds pause = backoff_(wait.failures);
  wait.next_try = Clock::now() + pause;
  LogLine("Outbox: sale " + key + " not delivered: " + why + "; next try in " + Seconds(pause));
}

}  // namespace dagamora
