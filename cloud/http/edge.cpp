/*
 * Translates between HTTP and the services: service statuses become HTTP answers with a JSON
 * message, JSON bodies are parsed and their fields type-checked, and the bearer token and path id
 * are pulled from requests. The Read helpers leave their output untouched when a field is absent
 * or null, so callers preset defaults and only wrong types are refused here. The Encode helpers
 * turn models into JSON, with times formatted in the caller's UTC offset and money as rupiah
 * numbers. EncodeProductList writes product lists as text directly, with EncodeProduct's keys in
 * Json's sorted key order.
 */
#include "cloud/http/edge.h"

#include <charconv>

#include "cloud/models/money.h"
#include "cloud/services/local_time.h"

namespace dagamora::cloud::http {
namespace {

// Codes without a case here answer 500. kInvalid answers 422, while BadRequest uses 400 for bodies
// that are not JSON objects.
int HttpStatusOf(StatusCode code) {
  switch (code) {
    case StatusCode::kInvalid:
      return 422;
    case StatusCode::kUnauthenticated:
      return 401;
    case StatusCode::kForbidden:
      return 403;
    case StatusCode::kNotFound:
      return 404;
    case StatusCode::kConflict:
      return 409;
    case StatusCode::kTooManyRequests:
      return 429;
    // kNeedsSetup shares 404 with kNotFound; ErrorAnswer adds needs_setup: true so a client can
    // tell the two apart.
    case StatusCode::kNeedsSetup:
      return 404;
    default:
      return 500;
  }
}

Status WrongType(const char* field, const char* kind) {
  return Status::Error(StatusCode::kInvalid,
                       std::string("Kolom ") + field + " harus berupa " + kind);
}

// An absent amount is encoded as JSON null rather than 0.
Json OptionalMoney(const std::optional<Money>& money) {
  return money ? Json(MoneyToRupiah(*money)) : Json(nullptr);
}

}  // namespace

// Invalid UTF-8 in any string is replaced during dump, so bad bytes in stored text do not make the
// dump throw.
Response JsonAnswer(int status, const Json& body) {
  Response response;
  response.status = status;
  response.SetContent(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                      "application/json");
  return response;
}

// The body carries only the status message; the HTTP code comes from HttpStatusOf.
Response ErrorAnswer(const Status& status) {
  Json body = {{"message", status.message()}};
  if (status.code() == StatusCode::kNeedsSetup) body["needs_setup"] = true;
  return JsonAnswer(HttpStatusOf(status.code()), body);
}

Response BadRequest(const std::string& message) { return JsonAnswer(400, {{"message", message}}); }

// On failure the answer is written into *error and nullopt is returned; an empty body, a syntax
// error, or a top-level array or number all answer 400.
std::optional<Json> ParseObject(const Request& request, Response* error) {
  Json body;
  try {
    body = Json::parse(request.body);
  } catch (const Json::exception&) {
    *error = BadRequest("Isi permintaan bukan JSON yang sah");
    return std::nullopt;
  }
  if (!body.is_object()) {
    *error = BadRequest("Isi permintaan harus berupa objek JSON");
    return std::nullopt;
  }
  return body;
}

// Absent and null both leave *out as it was; only a present non-string is refused.
Status ReadText(const Json& body, const char* field, std::string* out) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return Status::Ok();
  if (!it->is_string()) return WrongType(field, "teks");
  *out = it->get<std::string>();
  return Status::Ok();
}

Status ReadMoney(const Json& body, const char* field, Money* out) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return Status::Ok();
  // Any JSON number passes, integer or not, and is converted as a double of rupiah; a value
  // MoneyFromRupiah cannot hold is refused as too large.
  if (!it->is_number()) return WrongType(field, "angka");
  auto money = MoneyFromRupiah(it->get<double>());
  if (!money)
    return Status::Error(StatusCode::kInvalid, std::string("Kolom ") + field + " terlalu besar");
  *out = *money;
  return Status::Ok();
}

// Integers are taken exactly; other JSON numbers go through WholeFromNumber and are refused when
// it returns nothing.
Status ReadWhole(const Json& body, const char* field, int64_t* out) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return Status::Ok();
  if (it->is_number_integer()) {
    *out = it->get<int64_t>();
    return Status::Ok();
  }
  if (!it->is_number()) return WrongType(field, "bilangan bulat");
  auto whole = WholeFromNumber(it->get<double>());
  if (!whole) return WrongType(field, "bilangan bulat");
  *out = *whole;
  return Status::Ok();
}

// Returns everything after the prefix as it stands; a header of just "Bearer " or shorter, or with
// another scheme, gives an empty token.
std::string BearerToken(const Request& request) {
  std::string header = request.Header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size() ||
      !::dagamora::http::NameEquals(header.substr(0, kPrefix.size()), kPrefix)) {
    return "";
  }
  return header.substr(kPrefix.size());
}

// An empty token is refused with 401 here without asking services.accounts; otherwise the refusal
// status from Authenticate becomes the answer.
std::optional<AuthContext> Authenticate(Services& services, const Request& request,
                                        Response* error) {
  std::string token = BearerToken(request);
  if (token.empty()) {
    *error =
        ErrorAnswer(Status::Error(StatusCode::kUnauthenticated, "Silakan masuk terlebih dahulu"));
    return std::nullopt;
  }
  auto ctx = services.accounts.Authenticate(token);
  if (!ctx.ok()) {
    *error = ErrorAnswer(ctx.status());
    return std::nullopt;
  }
  return *ctx;
}

// The whole path parameter must parse as a positive 64-bit integer: "12" gives 12, while "",
// "12a", "0", "-3" and values past the int64 range give nullopt.
std::optional<int64_t> PathId(const Request& request) {
  std::string text = request.PathParam("id");
  int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

Json EncodeUser(const User& user, const AuthContext& ctx) {
  return {{"id", user.id},
          {"username", user.username},
          {"role", user.role},
          {"created_at", FormatLocal(user.created_at, ctx.utc_offset)}};
}

// Unlike the other encoders it takes no context, since no times are included.
Json EncodeTenant(const Tenant& tenant) {
  return {{"id", tenant.id},
          {"name", tenant.name},
          {"slug", tenant.slug},
          {"address", tenant.address},
          {"phone", tenant.phone},
          {"receipt_text", tenant.receipt_text},
          {"time_zone", tenant.time_zone},
          {"setup_done", tenant.setup_done}};
}

// Money fields go out as rupiah numbers and both times in the caller's offset; EncodeProductList
// must be kept to these same keys.
Json EncodeProduct(const Product& product, const AuthContext& ctx) {
  return {{"id", product.id},
          {"barcode", product.barcode},
          {"name", product.name},
          {"cost_price", MoneyToRupiah(product.cost_price)},
          {"selling_price", MoneyToRupiah(product.selling_price)},
          {"shelf_stock", product.shelf_stock},
          {"warehouse_stock", product.warehouse_stock},
          {"created_at", FormatLocal(product.created_at, ctx.utc_offset)},
          {"updated_at", FormatLocal(product.updated_at, ctx.utc_offset)}};
}

namespace {

// `text` as a JSON string, the bytes Json::dump(..., replace) writes.
void AppendString(std::string& out, std::string_view text) {
  // Plain printable ASCII without a quote or backslash needs no escaping, so it is written as is;
  // any other byte sends the whole text through Json, so escapes and invalid-UTF-8 replacement
  // match Json's output.
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  }
  out += '"';
  out += text;
  out += '"';
}

void AppendInt(std::string& out, int64_t value) {
  // 24 bytes hold any int64 in decimal, whose longest form, with its minus sign, is 20 characters.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// Whole amounts below this print as Json prints such a double: digits and ".0".
constexpr Money kWholeDoubleLimit = 1'000'000'000'000'000;

// A whole rupiah amount as Json writes the double ("3500.0"); others through Json.
void AppendMoney(std::string& out, Money money) {
  // Whole amounts within the limit are printed as integer digits plus .0, so an amount of exactly
  // 3500 rupiah becomes 3500.0. Amounts with a fraction, or at or beyond the limit, fall back to
  // Json's double printing.
  if (money % kHundredths == 0 && money > -kWholeDoubleLimit && money < kWholeDoubleLimit) {
    AppendInt(out, money / kHundredths);
    out += ".0";
    return;
  }
  out += Json(MoneyToRupiah(money)).dump();
}

}  // namespace

// Writes each product with EncodeProduct's keys and value forms straight into text instead of
// building a Json object per product; the 256 bytes per product only presize the buffer.
std::string EncodeProductList(const std::vector<Product>& products, const AuthContext& ctx) {
  std::string out;
  out.reserve(products.size() * 256 + 2);
  out += '[';
  for (const Product& p : products) {
    // A comma goes before every product but the first: only the opening bracket has been written
    // when the length is 1.
    if (out.size() > 1) out += ',';
    // The keys in Json's (sorted) order.
    out += "{\"barcode\":";
    AppendString(out, p.barcode);
    out += ",\"cost_price\":";
    AppendMoney(out, p.cost_price);
    out += ",\"created_at\":";
    AppendString(out, FormatLocal(p.created_at, ctx.utc_offset));
    out += ",\"id\":";
    AppendInt(out, p.id);
    out += ",\"name\":";
    AppendString(out, p.name);
    out += ",\"selling_price\":";
    AppendMoney(out, p.selling_price);
    out += ",\"shelf_stock\":";
    AppendInt(out, p.shelf_stock);
    out += ",\"updated_at\":";
    AppendString(out, FormatLocal(p.updated_at, ctx.utc_offset));
    out += ",\"warehouse_stock\":";
    AppendInt(out, p.warehouse_stock);
    out += '}';
  }
  out += ']';
  return out;
}

// The user appears three times, as user_id, a nested user object and user_name; created_at uses
// FormatLocal while date uses FormatLocalPlain on the same instant.
Json EncodeOrder(const Order& order, const AuthContext& ctx) {
  Json items = Json::array();
  for (const OrderItem& item : order.items) {
    items.push_back({{"product_id", item.product_id},
                     {"product_name", item.product_name},
                     {"quantity", item.quantity},
                     {"price", MoneyToRupiah(item.price)},
                     {"discount", MoneyToRupiah(item.discount)},
                     {"total", MoneyToRupiah(item.total)}});
  }
  return {{"id", order.id},
          {"user_id", order.user_id},
          {"user", {{"id", order.user_id}, {"username", order.username}}},
          {"user_name", order.username},
          {"session_id", order.session_id ? Json(*order.session_id) : Json(nullptr)},
          {"total_amount", MoneyToRupiah(order.total_amount)},
          {"tax_amount", MoneyToRupiah(order.tax_amount)},
          {"discount", MoneyToRupiah(order.discount)},
          {"final_amount", MoneyToRupiah(order.final_amount)},
          {"payment_method", order.payment_method},
          {"amount_paid", MoneyToRupiah(order.amount_paid)},
          {"change_amount", MoneyToRupiah(order.change_amount)},
          {"status", order.status},
          {"created_at", FormatLocal(order.created_at, ctx.utc_offset)},
          {"date", FormatLocalPlain(order.created_at, ctx.utc_offset)},
          {"received_at", FormatLocal(order.received_at, ctx.utc_offset)},
          {"items", std::move(items)}};
}

// cashier_balance comes from the session's method rather than a stored field; the closing amounts
// and end_denoms stay null until set.
Json EncodeSession(const CashierSession& session, const AuthContext& ctx) {
  return {{"id", session.id},
          {"user_id", session.user_id},
          {"username", session.username},
          {"user", {{"id", session.user_id}, {"username", session.username}}},
          {"status", session.status},
          {"start_time", FormatLocal(session.start_time, ctx.utc_offset)},
          {"end_time",
           session.end_time ? Json(FormatLocal(*session.end_time, ctx.utc_offset)) : Json(nullptr)},
          {"start_amount", MoneyToRupiah(session.start_amount)},
          {"start_denoms", session.start_denoms},
          {"cash_sales", MoneyToRupiah(session.cash_sales)},
          {"cashier_balance", MoneyToRupiah(session.cashier_balance())},
          {"end_amount_calculated", OptionalMoney(session.end_amount_calculated)},
          {"end_amount_physical", OptionalMoney(session.end_amount_physical)},
          {"difference", OptionalMoney(session.difference)},
          {"end_denoms", session.end_denoms ? Json(*session.end_denoms) : Json(nullptr)}};
}

// Shared by cashier and vault ledgers; vault decides the extra top-level key for the user id.
// Example: vault true adds created_by, vault false adds user_id, and the nested user object is
// there in both.
Json EncodeLedger(const LedgerEntry& entry, const AuthContext& ctx, bool vault) {
  Json json = {{"id", entry.id},
               {"type", entry.type},
               {"description", entry.description},
               {"amount", MoneyToRupiah(entry.amount)},
               {"balance_after", MoneyToRupiah(entry.balance_after)},
               {"username", entry.username},
               {"user", {{"id", entry.user_id}, {"username", entry.username}}},
               {"session_id", entry.session_id ? Json(*entry.session_id) : Json(nullptr)},
               {"order_id", entry.order_id ? Json(*entry.order_id) : Json(nullptr)},
               {"created_at", FormatLocal(entry.created_at, ctx.utc_offset)}};
  json[vault ? "created_by" : "user_id"] = entry.user_id;
  return json;
}

Json EncodeMutation(const StockMutation& mutation, const AuthContext& ctx) {
  return {{"id", mutation.id},
          {"product_id", mutation.product_id},
          {"product_name", mutation.product_name},
          {"product", {{"id", mutation.product_id}, {"name", mutation.product_name}}},
          {"type", mutation.type},
          {"from_location", mutation.from_location},
          {"to_location", mutation.to_location},
          {"quantity", mutation.quantity},
          {"reference", mutation.reference},
          {"user_id", mutation.user_id},
          {"user", {{"id", mutation.user_id}, {"username", mutation.username}}},
          {"created_at", FormatLocal(mutation.created_at, ctx.utc_offset)}};
}

// tax_rate_hundredths is divided by 100 as a double, so 1100 is sent as 11 and 1250 as 12.5.
Json EncodeSettings(const Settings& s) {
  return {{"store_name", s.store_name},
          {"store_address", s.store_address},
          {"store_phone", s.store_phone},
          {"tax_rate", static_cast<double>(s.tax_rate_hundredths) / 100},
          {"tax_type", s.tax_type},
          {"receipt_text", s.receipt_text},
          {"printer_name", s.printer_name},
          {"refresh_interval_sec", s.refresh_interval_sec},
          {"print_session_slip", s.print_session_slip},
          {"cash_drawer_enabled", s.cash_drawer_enabled},
          {"bridge_token", s.bridge_token},
          {"bridge_port", s.bridge_port},
          {"allowed_origins", s.allowed_origins},
          {"receipt_logo", s.receipt_logo},
          {"decimal_digits", s.decimal_digits}};
}

}  // namespace dagamora::cloud::http
