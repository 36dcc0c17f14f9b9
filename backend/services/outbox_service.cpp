#include "backend/services/outbox_service.h"

#include "backend/platform/http/client.h"

namespace dagamora {
namespace {

Status Invalid(const char* message) { return Status::Error(StatusCode::kInvalid, message); }

Status UnknownKey() { return Status::NotFound("transaksi tidak ditemukan di antrean"); }

}  // namespace

Status OutboxService::Queue(const OutboxEntry& entry) {
  if (entry.idempotency_key.empty()) return Invalid("kunci idempotensi wajib diisi");
  // The cloud service refuses longer keys; such a sale could never be delivered.
  if (entry.idempotency_key.size() > kMaxIdempotencyKeyLength) {
    return Invalid("kunci idempotensi terlalu panjang");
  }
  // The body is sent again exactly as stored: a text is kept byte for byte,
  // an object as the page's own serialisation gave it (keys in its order).
  Json body;
  std::string body_text;
  if (entry.body.is_string()) {
    body_text = entry.body.get<std::string>();
    body = ParseJson(body_text);
  } else {
    body = entry.body;
    if (body.is_object()) {
      try {
        body_text = body.dump();
      } catch (const Json::exception&) {  // a text that is not UTF-8
        return Invalid("isi transaksi harus berupa objek JSON");
      }
    }
  }
  if (!body.is_object()) return Invalid("isi transaksi harus berupa objek JSON");
  if (entry.sold_at.empty()) return Invalid("waktu penjualan wajib diisi");
  if (entry.user_id <= 0) return Invalid("pengguna transaksi tidak valid");

  OutboxItem item;
  item.idempotency_key = entry.idempotency_key;
  item.user_id = entry.user_id;
  item.user_name = entry.user_name;
  item.sold_at = entry.sold_at;
  auto amount = body.find("final_amount");
  if (amount != body.end() && amount->is_number()) item.final_amount = amount->get<double>();

  Result<Transaction> tx = outbox_.Begin();
  if (!tx.ok()) return tx.status();
  Result<bool> inserted = outbox_.Insert(&*tx, item, body_text);
  if (!inserted.ok()) return inserted.status();
  RETURN_IF_ERROR(tx->Commit());
  if (*inserted) Changed();
  return Status::Ok();
}

Result<OutboxStatus> OutboxService::GetStatus() {
  Result<std::vector<OutboxItem>> items = outbox_.List();
  if (!items.ok()) return items.status();
  OutboxStatus status;
  for (const OutboxItem& item : *items) {
    if (item.state == kOutboxRefused) {
      ++status.refused;
    } else {
      ++status.pending;
    }
  }
  status.entries = std::move(*items);
  return status;
}

Status OutboxService::Retry(const std::string& key) {
  Result<Transaction> tx = outbox_.Begin();
  if (!tx.ok()) return tx.status();
  Result<bool> changed = outbox_.SetState(&*tx, key, kOutboxRefused, kOutboxPending);
  if (!changed.ok()) return changed.status();
  if (!*changed) {
    Result<StoredOutboxOrder> stored = outbox_.Get(key, &*tx);
    if (!stored.ok()) return IsNoRows(stored.status()) ? UnknownKey() : stored.status();
    return Status::Ok();  // already pending
  }
  RETURN_IF_ERROR(tx->Commit());
  Changed();
  return Status::Ok();
}

Status OutboxService::Discard(const std::string& key) {
  Result<Transaction> tx = outbox_.Begin();
  if (!tx.ok()) return tx.status();
  Result<bool> removed = outbox_.Remove(&*tx, key, kOutboxRefused);
  if (!removed.ok()) return removed.status();
  if (!*removed) {
    Result<StoredOutboxOrder> stored = outbox_.Get(key, &*tx);
    if (!stored.ok()) return IsNoRows(stored.status()) ? UnknownKey() : stored.status();
    return Status::Error(StatusCode::kConflict,
                         "transaksi masih menunggu dikirim dan tidak dapat dihapus");
  }
  return tx->Commit();
}

Status OutboxService::SetCloudSession(const std::string& base_url, const std::string& token,
                                      int64_t user_id) {
  if (user_id <= 0) return Invalid("pengguna cloud tidak valid");
  if (!token.empty() && !http::ParseUrl(base_url).ok()) {
    return Invalid("alamat server cloud tidak valid");
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (token.empty()) {
      sessions_.erase(user_id);
    } else {
      sessions_[user_id] = CloudSession{base_url, token, ++serial_};
    }
  }
  Changed();
  return Status::Ok();
}

std::map<int64_t, CloudSession> OutboxService::CloudSessions() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sessions_;
}

void OutboxService::ForgetCloudSession(int64_t user_id, const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = sessions_.find(user_id);
  if (it != sessions_.end() && it->second.token == token) sessions_.erase(it);
}

Status OutboxService::MarkDelivered(const std::string& key) {
  return outbox_.Remove(nullptr, key, kOutboxPending).status();
}

Status OutboxService::MarkFailed(const std::string& key, const std::string& error, bool refused,
                                 bool count_attempt) {
  return outbox_
      .RecordFailure(nullptr, key, count_attempt ? 1 : 0, error,
                     refused ? kOutboxRefused : kOutboxPending)
      .status();
}

}  // namespace dagamora
