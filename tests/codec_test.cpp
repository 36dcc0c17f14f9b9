/*
 * Checks the JSON layer: FromJson decodes request and setting models with strict type checks,
 * ParseJson reads untrusted text to the same verdicts and marks bad text as discarded, and ToJson
 * turns empty lists and absent optionals into null and zero times into a fixed text.
 * MethodRegistry binds member functions to dotted names, decodes a JSON array of arguments by
 * position, calls the method and returns either the encoded result or the error text as it is.
 */
#include <gtest/gtest.h>

#include "backend/api/method_registry.h"
#include "backend/models/order.h"
#include "backend/models/setting.h"
#include "backend/models/user.h"

namespace dagamora {
namespace {

struct DecodeCase {
  const char* name;
  const char* json;
  bool ok;
};

// Integer fields take only integer literals, so 1.0 and 1e3 fail while number fields take
// fractions; unsigned fields refuse negatives, and timestamps need a full RFC 3339 date, a "T", a
// time and a zone; absent or null keys keep the zero value.
TEST(CodecTest, DecodesOrderRequestsStrictly) {
  const DecodeCase cases[] = {
      {"unknown keys ignored", R"({"user_id": 1, "surprise": [1, 2]})", true},
      {"missing keys stay zero", R"({})", true},
      {"null leaves zero", R"({"user_id": null, "items": null, "payment_method": null})", true},
      {"integer as integer", R"({"user_id": 7})", true},
      {"text for number", R"({"total_amount": "12500"})", false},
      {"text for integer", R"({"user_id": "7"})", false},
      {"fraction for integer", R"({"user_id": 1.5})", false},
      {"whole fraction for integer", R"({"user_id": 1.0})", false},
      {"exponent for integer", R"({"user_id": 1e3})", false},
      {"fraction for number", R"({"total_amount": 12500.5})", true},
      {"negative for unsigned", R"({"items": [{"product_id": -1}]})", false},
      {"negative for signed", R"({"items": [{"quantity": -2}]})", true},
      {"empty timestamp", R"({"items": [{"created_at": ""}]})", false},
      {"date only", R"({"items": [{"created_at": "2025-01-31"}]})", false},
      {"space instead of T", R"({"items": [{"created_at": "2025-01-31 09:15:00Z"}]})", false},
      {"month 13", R"({"items": [{"created_at": "2025-13-01T09:15:00Z"}]})", false},
      {"utc timestamp", R"({"items": [{"created_at": "2025-01-31T09:15:00Z"}]})", true},
      {"offset and fraction", R"({"items": [{"created_at": "2025-01-31T16:15:00.25+07:00"}]})",
       true},
      {"timestamp absent", R"({"items": [{"product_name": "Teh"}]})", true},
      {"object for list", R"({"items": {"a": 1}})", false},
      {"number for text", R"({"payment_method": 5})", false},
  };
  for (const auto& c : cases) {
    // Each case decodes into a fresh request so that values from an earlier case cannot carry
    // over.
    OrderRequest request;
    Status status = FromJson(Json::parse(c.json), request);
    EXPECT_EQ(status.ok(), c.ok) << c.name << ": " << status.message();
    // Untrusted bodies go through ParseJson: as strict.
    OrderRequest parsed;
    EXPECT_EQ(FromJson(ParseJson(c.json), parsed).ok(), c.ok) << c.name << " (ParseJson)";
  }
}

// A body of 200,000 keys decodes like a short one (its speed is measured in
// bench/json_bench.cpp); text that is not JSON comes back discarded.
TEST(CodecTest, ParseJsonTakesWideObjectsAndRefusesGarbage) {
  // Builds 200,000 distinct keys plus user_id twice and payment_method once; the repeated key
  // collapses, which gives 200,002 members.
  std::string wide = "{";
  for (int i = 0; i < 200000; ++i)
    wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  wide += "\"user_id\": 42, \"payment_method\": \"Cash\", \"user_id\": 43}";
  Json json = ParseJson(wide);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json.size(), 200002u);
  OrderRequest request;
  ASSERT_TRUE(FromJson(json, request).ok());
  EXPECT_EQ(request.user_id, 43);  // the last of a repeated key, as Json::parse keeps it
  EXPECT_EQ(request.payment_method, "Cash");

  // Empty, truncated, trailing-comma and partial-literal text each come back as a discarded value
  // rather than an exception.
  for (const char* text : {"", "{", "{\"a\":1,}", "[1, 2", "nul"}) {
    EXPECT_TRUE(ParseJson(text).is_discarded()) << text;
  }
}

TEST(CodecTest, DecodeKeepsValuesAndRejectsBoolMismatch) {
  OrderRequest request;
  ASSERT_TRUE(FromJson(Json::parse(R"({"user_id": 3, "final_amount": 12500.5,
      "items": [{"product_id": 9, "product_name": "Kopi", "quantity": 2}]})"),
                       request)
                  .ok());
  EXPECT_EQ(request.user_id, 3);
  EXPECT_DOUBLE_EQ(request.final_amount, 12500.5);
  ASSERT_EQ(request.items.size(), 1u);
  EXPECT_EQ(request.items[0].product_id, 9u);
  EXPECT_EQ(request.items[0].product_name, "Kopi");

  Setting setting;
  // The integer 1 is refused for a bool field; only true or false decode.
  EXPECT_FALSE(FromJson(Json::parse(R"({"print_session_slip": 1})"), setting).ok());
  EXPECT_TRUE(FromJson(Json::parse(R"({"print_session_slip": false})"), setting).ok());
}

TEST(CodecTest, EncodesEmptyListsAsNullAndZeroTimes) {
  // A default Order has no items and a zero time; these encode as null and as
  // "0001-01-01T00:00:00Z".
  Order order;
  Json j = ToJson(order);
  EXPECT_TRUE(j["items"].is_null());
  EXPECT_EQ(j["created_at"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(j.begin().key(), "id");  // declared order is kept

  // An empty vector and an empty optional both encode as null, while a present default User
  // encodes its fields, with username "".
  EXPECT_TRUE(ToJson(std::vector<User>{}).is_null());
  EXPECT_TRUE(ToJson(std::optional<User>{}).is_null());
  EXPECT_EQ(ToJson(std::optional<User>{User{}})["username"], "");
}

// Three return shapes for the registry: a Result holding a value, a Status holding an error, and a
// Result holding an empty list.
class Greeter {
 public:
  Result<std::string> Greet(std::string name) { return "Hello " + name; }
  Status Fail(int64_t) { return Status::Error("kasir masih memiliki sesi yang terbuka"); }
  Result<std::vector<User>> None() { return std::vector<User>{}; }
};

TEST(MethodRegistryTest, DispatchesByNameAndReportsPlainErrors) {
  Greeter greeter;
  MethodRegistry registry;
  registry.Bind("main.Greeter.Greet", &greeter, &Greeter::Greet);
  registry.Bind("main.Greeter.Fail", &greeter, &Greeter::Fail);
  registry.Bind("main.Greeter.None", &greeter, &Greeter::None);

  // args is the JSON array passed to the method by position; a null text checks only whether the
  // call succeeded.
  struct Case {
    const char* name;
    const char* method;
    const char* args;
    bool ok;
    const char* text;  // result JSON or error text
  } cases[] = {
      {"result encoded", "main.Greeter.Greet", R"(["Ana"])", true, R"("Hello Ana")"},
      {"error text passes through", "main.Greeter.Fail", "[5]", false,
       "kasir masih memiliki sesi yang terbuka"},
      {"empty list is null", "main.Greeter.None", "[]", true, "null"},
      {"bad argument stops the call", "main.Greeter.Fail", "[1.5]", false,
       "json: cannot unmarshal number 1.5 into value of type integer"},
      {"wrong argument count", "main.Greeter.Greet", "[]", false,
       "received 0 arguments to method 'main.Greeter.Greet', expected 1"},
      {"unknown method", "main.Greeter.Nope", "[]", false, "unknown method 'main.Greeter.Nope'"},
      {"malformed JSON", "main.Greeter.Greet", "[", false, nullptr},
  };
  for (const auto& c : cases) {
    Result<std::string> result = registry.Call(c.method, c.args);
    ASSERT_EQ(result.ok(), c.ok) << c.name << ": " << result.status().message();
    if (c.text == nullptr) continue;
    // On success the encoded result JSON is compared; on failure the status message is compared.
    EXPECT_EQ(c.ok ? *result : result.status().message(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace dagamora
