// The JSON edge shared by the route files: strict body parsing, typed field
// reads that refuse wrong types and fractions, the bearer token check, and
// the one mapping from Status to an HTTP answer.
//
// Every failure answers JSON {"message": ...}; the route files never build
// error bodies themselves. Threads: stateless, safe from any worker.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/common/status.h"
#include "backend/platform/http/message.h"
#include "cloud/models/money.h"
#include "cloud/models/records.h"
#include "cloud/services/auth_context.h"
#include "cloud/services/services.h"

namespace dagamora::cloud::http {

using ::dagamora::http::Request;
using ::dagamora::http::Response;
using Json = nlohmann::json;

Response JsonAnswer(int status, const Json& body);
// The status of `status.code()` with {"message": ...}; 404 for kNeedsSetup
// also carries "needs_setup": true.
Response ErrorAnswer(const Status& status);
// 400 with the message, for a body that is not the JSON asked for.
Response BadRequest(const std::string& message);

// The body as one JSON object; kInvalid-free: nullopt with `error` filled
// with a 400 answer when the text is not a JSON object.
std::optional<Json> ParseObject(const Request& request, Response* error);

// Field reads from a parsed object. An absent or null field leaves `out` as
// it is; a field of the wrong type is a kInvalid naming the field.
Status ReadText(const Json& body, const char* field, std::string* out);
Status ReadMoney(const Json& body, const char* field, Money* out);
Status ReadWhole(const Json& body, const char* field, int64_t* out);

// The caller behind the bearer token, or the 401 answer in `error`.
std::optional<AuthContext> Authenticate(Services& services, const Request& request,
                                        Response* error);
// The bearer token of the request; "" without one.
std::string BearerToken(const Request& request);

// A path id ("/products/{id}") as a positive number; nullopt otherwise.
std::optional<int64_t> PathId(const Request& request);

// Records as the pages read them; times in the caller's offset.
Json EncodeUser(const User& user, const AuthContext& ctx);
Json EncodeTenant(const Tenant& tenant);
Json EncodeProduct(const Product& product, const AuthContext& ctx);
// The catalogue as JSON text: the same bytes as an array of EncodeProduct
// dumped, written directly (thousands of products are the largest answer).
std::string EncodeProductList(const std::vector<Product>& products, const AuthContext& ctx);
Json EncodeOrder(const Order& order, const AuthContext& ctx);
Json EncodeSession(const CashierSession& session, const AuthContext& ctx);
Json EncodeLedger(const LedgerEntry& entry, const AuthContext& ctx, bool vault);
Json EncodeMutation(const StockMutation& mutation, const AuthContext& ctx);
Json EncodeSettings(const Settings& settings);

}  // namespace dagamora::cloud::http
