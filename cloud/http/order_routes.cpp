// Sales: the checkout's POST /orders (with Idempotency-Key), the reports'
// order list and the dashboard's and cashier's figures.
#include <charconv>

#include "cloud/http/area_routes.h"
#include "cloud/services/local_time.h"

namespace dagamora::cloud::http {
namespace {

// The longest Idempotency-Key accepted, in bytes; a longer one is refused before the body is
// parsed.
constexpr size_t kMaxIdempotencyKey = 200;

// product_id is checked by hand first because ReadWhole leaves an absent field untouched;
// quantity, price, discount and total may be absent and then keep OrderItem's initial values.
Status ReadItem(const Json& json, OrderItem* item) {
  if (!json.is_object())
    return Status::Error(StatusCode::kInvalid, "Setiap item harus berupa objek");
  if (auto it = json.find("product_id"); it == json.end() || !it->is_number_integer()) {
    return Status::Error(StatusCode::kInvalid, "Item tanpa product_id yang sah");
  }
  RETURN_IF_ERROR(ReadWhole(json, "product_id", &item->product_id));
  RETURN_IF_ERROR(ReadWhole(json, "quantity", &item->quantity));
  RETURN_IF_ERROR(ReadMoney(json, "price", &item->price));
  RETURN_IF_ERROR(ReadMoney(json, "discount", &item->discount));
  RETURN_IF_ERROR(ReadMoney(json, "total", &item->total));
  return Status::Ok();
}

// The acting user is the token's; user_id in the body is ignored.
Status ReadOrder(const Json& body, OrderInput* input) {
  // The first field of the wrong type ends the read with its kInvalid, so `input` may already be
  // partly filled when an error returns.
  RETURN_IF_ERROR(ReadMoney(body, "total_amount", &input->total_amount));
  RETURN_IF_ERROR(ReadMoney(body, "tax_amount", &input->tax_amount));
  RETURN_IF_ERROR(ReadMoney(body, "discount", &input->discount));
  RETURN_IF_ERROR(ReadMoney(body, "final_amount", &input->final_amount));
  RETURN_IF_ERROR(ReadText(body, "payment_method", &input->payment_method));
  RETURN_IF_ERROR(ReadMoney(body, "amount_paid", &input->amount_paid));
  RETURN_IF_ERROR(ReadMoney(body, "change_amount", &input->change_amount));
  auto items = body.find("items");
  // An absent, non-array or empty "items" is refused, and a single bad item refuses the whole
  // order.
  if (items == body.end() || !items->is_array() || items->empty()) {
    return Status::Error(StatusCode::kInvalid, "Pesanan harus memiliki minimal satu item");
  }
  for (const Json& json : *items) {
    OrderItem item;
    RETURN_IF_ERROR(ReadItem(json, &item));
    input->items.push_back(item);
  }
  // A sale kept on a terminal while the service was unreachable carries its time of sale.
  if (auto sold_at = body.find("sold_at"); sold_at != body.end() && !sold_at->is_null()) {
    // A null sold_at counts as absent; a number, or text that ParseLocal rejects, is a kInvalid
    // rather than being ignored.
    std::optional<int64_t> epoch =
        sold_at->is_string() ? ParseLocal(sold_at->get<std::string>()) : std::nullopt;
    if (!epoch) {
      return Status::Error(StatusCode::kInvalid,
                           "Kolom sold_at harus berupa waktu RFC 3339, misalnya "
                           "2025-01-31T09:30:00Z");
    }
    input->sold_at = epoch;
  }
  return Status::Ok();
}

// A positive whole number from the query, or nullopt when absent or not one.
std::optional<int64_t> QueryId(const Request& request, const char* name) {
  std::string text = request.QueryParam(name);
  int64_t id = 0;
  // from_chars takes no sign, space or trailing text: "12" gives 12, while "+12", "12a", "0", "-3"
  // and empty text all give nullopt.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

void AddOrderRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("POST", prefix + "/orders",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               // Without the header the key is empty and is passed to Create as it is.
               std::string key = request.Header("Idempotency-Key");
               if (key.size() > kMaxIdempotencyKey) {
                 return ErrorAnswer(
                     Status::Error(StatusCode::kInvalid, "Idempotency-Key terlalu panjang"));
               }
               // The key length is checked, then the body parsed and read; each failure returns
               // before Create runs.
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               OrderInput input;
               if (Status status = ReadOrder(*body, &input); !status.ok())
                 return ErrorAnswer(status);
               auto order = services.orders.Create(ctx, input, key);
               if (!order.ok()) return ErrorAnswer(order.status());
               return JsonAnswer(201, EncodeOrder(*order, ctx));
             }));

  router.Add("GET", prefix + "/orders",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               return JsonListAnswer(services.reports.Orders(ctx, DaysOf(request)),
                                     [&](const Order& order) { return EncodeOrder(order, ctx); });
             }));

  router.Add("GET", prefix + "/orders/stats",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               // Either filter is nullopt when its query value is missing or not a positive whole
               // number, so a bad value drops that filter rather than failing the request.
               auto stats = services.stats.Get(ctx, QueryId(request, "user_id"),
                                               QueryId(request, "session_id"));
               if (!stats.ok()) return ErrorAnswer(stats.status());
               // Amounts go out through MoneyToRupiah; the two counts are sent as plain numbers.
               return JsonAnswer(200, {{"sales", MoneyToRupiah(stats->sales)},
                                       {"monthly_sales", MoneyToRupiah(stats->monthly_sales)},
                                       {"cash_count", stats->cash_count},
                                       {"non_cash_count", stats->non_cash_count}});
             }));
}

}  // namespace dagamora::cloud::http
