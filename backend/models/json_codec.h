// The JSON form of values crossing between page and host.
//
// Records describe their fields once, in declared order, through a static
// `Fields(self, visit)` function; the encoder and the strict decoder below
// both walk that list, so a record's JSON keys live in exactly one place.
//
// Decoding rules (they match what the page has always relied on):
//   - keys a record does not know are ignored;
//   - a missing key or a JSON null leaves the field at its zero value;
//   - a text where a number is expected, a fraction or exponent for an integer,
//     a negative number for an unsigned field, or a timestamp that is not
//     RFC 3339 (an empty text included) is an error, reported before any
//     method runs.
// Encoding rules: records become objects in field order, an empty list
// becomes null, an absent optional record becomes null, and an empty
// timestamp is the zero time 0001-01-01T00:00:00Z.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "backend/common/status.h"

namespace dagamora {

using Json = nlohmann::ordered_json;

// Parses untrusted text in time close to linear in its size: the text goes
// into a plain (sorted) object first, since building an ordered object
// checks every key against all earlier ones. Keys come out sorted, which is
// fine for decoding records; parse text whose key order is shown again with
// Json::parse. A duplicate key keeps its last value, as Json::parse does.
// Returns a discarded value (is_discarded()) for text that is not JSON.
Json ParseJson(std::string_view text);

// An RFC 3339 instant kept as its text; empty means the zero time.
struct Timestamp {
  std::string text;
  bool operator==(const Timestamp&) const = default;
};

inline constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

// True for texts such as 2025-01-31T09:15:00Z or 2025-01-31T16:15:00.5+07:00.
bool IsRfc3339(const std::string& text);

namespace codec {

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(T::Fields(std::declval<T&>(),
                                                  std::declval<void (*)(const char*, int&)>()))>>
    : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

std::string KindOf(const Json& j);
Status TypeError(const Json& j, const std::string& where, const char* type);

Status Decode(const Json& j, int64_t& out, const std::string& where);
Status Decode(const Json& j, int& out, const std::string& where);
Status Decode(const Json& j, uint64_t& out, const std::string& where);
Status Decode(const Json& j, double& out, const std::string& where);
Status Decode(const Json& j, bool& out, const std::string& where);
Status Decode(const Json& j, std::string& out, const std::string& where);
Status Decode(const Json& j, Timestamp& out, const std::string& where);

template <class T>
Status Decode(const Json& j, std::vector<T>& out, const std::string& where);
template <class T, std::enable_if_t<IsRecord<T>::value, int> = 0>
Status Decode(const Json& j, T& out, const std::string& where);
template <class T>
Status Decode(const Json& j, std::optional<T>& out, const std::string& where);
// Json-typed fields and parameters take the value as it is.
inline Status Decode(const Json& j, Json& out, const std::string&) {
  out = j;
  return Status::Ok();
}

template <class T>
Status Decode(const Json& j, std::vector<T>& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_array()) return TypeError(j, where, "list");
  std::vector<T> items(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    RETURN_IF_ERROR(Decode(j[i], items[i], where + "[" + std::to_string(i) + "]"));
  }
  out = std::move(items);
  return Status::Ok();
}

template <class T, std::enable_if_t<IsRecord<T>::value, int>>
Status Decode(const Json& j, T& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_object()) return TypeError(j, where, "object");
  Status status;
  T::Fields(out, [&](const char* key, auto& field) {
    if (!status.ok()) return;
    auto it = j.find(key);
    if (it == j.end()) return;
    status = Decode(*it, field, where.empty() ? std::string(key) : where + "." + key);
  });
  return status;
}

template <class T>
Status Decode(const Json& j, std::optional<T>& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  T value{};
  RETURN_IF_ERROR(Decode(j, value, where));
  out = std::move(value);
  return Status::Ok();
}

inline Json Encode(int64_t v) { return v; }
inline Json Encode(int v) { return v; }
inline Json Encode(uint64_t v) { return v; }
inline Json Encode(double v) { return v; }
inline Json Encode(bool v) { return v; }
inline Json Encode(const std::string& v) { return v; }
inline Json Encode(const char* v) { return std::string(v); }
inline Json Encode(const Timestamp& v) { return v.text.empty() ? std::string(kZeroTime) : v.text; }
inline Json Encode(const Json& v) { return v; }

template <class T>
Json Encode(const std::vector<T>& items);
template <class T, std::enable_if_t<IsRecord<T>::value, int> = 0>
Json Encode(const T& record);
template <class T>
Json Encode(const std::optional<T>& value);

template <class T>
Json Encode(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  Json out = Json::array();
  for (const auto& item : items) out.push_back(Encode(item));
  return out;
}

template <class T, std::enable_if_t<IsRecord<T>::value, int>>
Json Encode(const T& record) {
  Json out = Json::object();
  T::Fields(record, [&](const char* key, const auto& field) { out[key] = Encode(field); });
  return out;
}

template <class T>
Json Encode(const std::optional<T>& value) {
  return value ? Encode(*value) : Json(nullptr);
}

}  // namespace codec

// Strictly decodes one JSON value into `out` (see the rules above).
template <class T>
Status FromJson(const Json& j, T& out) {
  return codec::Decode(j, out, "");
}

template <class T>
Json ToJson(const T& value) {
  return codec::Encode(value);
}

}  // namespace dagamora
