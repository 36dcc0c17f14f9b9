// The sales outbox: sales the page could not hand to the cloud service
// (network error, time-out, 5xx) are kept here, in the local database, and
// delivered later by OutboxDelivery with the signed-in user's session.
//
// A queued sale is safe once Queue() returns: it is one committed write
// transaction. The cloud sessions the page hands over (base URL, bearer
// token, per cloud user) are held in memory only: never written to disk,
// never logged.
//
// The change hook (SetChangeHook) runs after a sale is queued or made
// pending again and after a session is set or forgotten, so delivery can
// start at once. Set it before other threads use the service.
//
// Safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "backend/models/outbox.h"
#include "backend/repository/outbox_repository.h"

namespace dagamora {

// A cloud user's session: where to send, and the bearer token to send with.
struct CloudSession {
  std::string base_url;  // the service's base, ending in "/api"
  std::string token;
  uint64_t serial = 0;  // new for every SetCloudSession, so delivery sees a fresh start
};

inline constexpr size_t kMaxIdempotencyKeyLength = 200;

class OutboxService {
 public:
  explicit OutboxService(OutboxRepository& outbox) : outbox_(outbox) {}

  // Replaces the change hook (empty: none). Returns after any call of the
  // previous hook has ended, so its owner may go once this returns.
  void SetChangeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(hook_mu_);
    on_change_ = std::move(hook);
  }

  // Stores the sale as pending. Queueing a key that is already stored
  // changes nothing and succeeds (the page retrying the same sale). Fails
  // with "kunci idempotensi wajib diisi", "kunci idempotensi terlalu
  // panjang", "isi transaksi harus berupa objek JSON", "waktu penjualan
  // wajib diisi", "pengguna transaksi tidak valid", or the database's error;
  // on any error nothing is written.
  Status Queue(const OutboxEntry& entry);

  // Counts and every sale, oldest first.
  Result<OutboxStatus> GetStatus();

  // Makes a refused sale pending again (its attempts are kept). A pending
  // sale stays as it is. Unknown key: "transaksi tidak ditemukan di antrean".
  Status Retry(const std::string& key);

  // Removes a refused sale. A pending one is kept, with "transaksi masih
  // menunggu dikirim dan tidak dapat dihapus"; unknown key as for Retry.
  Status Discard(const std::string& key);

  // Holds the user's session in memory, replacing an earlier one; an empty
  // token forgets it. Fails with "pengguna cloud tidak valid" for a user id
  // below 1 and "alamat server cloud tidak valid" for a base URL that is
  // not http(s).
  Status SetCloudSession(const std::string& base_url, const std::string& token, int64_t user_id);

  // For delivery: every held session, by cloud user id.
  std::map<int64_t, CloudSession> CloudSessions() const;
  // Forgets the user's session if it still carries `token` (the page may
  // have handed over a newer one meanwhile).
  void ForgetCloudSession(int64_t user_id, const std::string& token);

  // For delivery: the user's oldest pending sale, body included.
  Result<std::optional<StoredOutboxOrder>> OldestPending(int64_t user_id) {
    return outbox_.OldestPending(user_id);
  }
  // The service took the sale: it leaves the outbox.
  Status MarkDelivered(const std::string& key);
  // A delivery that failed: `error` becomes last_error; `refused` moves the
  // sale to the refused state; `count_attempt` adds one to its attempts.
  Status MarkFailed(const std::string& key, const std::string& error, bool refused,
                    bool count_attempt);

 private:
  void Changed() {
    std::lock_guard<std::mutex> lock(hook_mu_);
    if (on_change_) on_change_();
  }

  OutboxRepository& outbox_;
  std::mutex hook_mu_;  // guards on_change_, held while it runs
  std::function<void()> on_change_;
  mutable std::mutex mu_;  // guards sessions_ and serial_
  std::map<int64_t, CloudSession> sessions_;
  uint64_t serial_ = 0;
};

}  // namespace dagamora
