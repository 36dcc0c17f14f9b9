#include "backend/models/json_codec.h"

#include <cctype>

namespace dagamora {
namespace {

bool Digits(const std::string& s, size_t pos, size_t count, int& value) {
  if (pos + count > s.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsRfc3339(const std::string& s) {
  int year, month, day, hour, minute, second;
  if (!Digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, month) ||
      s[7] != '-' || !Digits(s, 8, 2, day) || s[10] != 'T' || !Digits(s, 11, 2, hour) ||
      s[13] != ':' || !Digits(s, 14, 2, minute) || s[16] != ':' || !Digits(s, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  size_t pos = 19;
  if (s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == start) return false;
  }
  if (pos < s.size() && s[pos] == 'Z') return pos + 1 == s.size();
  int zone_hour, zone_minute;
  return pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') &&
         Digits(s, pos + 1, 2, zone_hour) && s[pos + 3] == ':' &&
         Digits(s, pos + 4, 2, zone_minute) && zone_hour < 24 && zone_minute < 60;
}

Json ParseJson(std::string_view text) {
  nlohmann::json plain = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (plain.is_discarded()) return Json(Json::value_t::discarded);
  return Json(plain);
}

namespace codec {

std::string KindOf(const Json& j) {
  if (j.is_string()) return "string";
  if (j.is_boolean()) return "bool";
  if (j.is_number()) return "number " + j.dump();
  if (j.is_array()) return "array";
  if (j.is_object()) return "object";
  return "null";
}

Status TypeError(const Json& j, const std::string& where, const char* type) {
  std::string target = where.empty() ? "value" : "field " + where;
  return Status::Error("json: cannot unmarshal " + KindOf(j) + " into " + target + " of type " +
                       type);
}

Status Decode(const Json& j, int64_t& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (j.is_number_unsigned()) {
    if (j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return TypeError(j, where, "integer");
    }
    out = static_cast<int64_t>(j.get<uint64_t>());
    return Status::Ok();
  }
  if (j.is_number_integer()) {
    out = j.get<int64_t>();
    return Status::Ok();
  }
  return TypeError(j, where, "integer");
}

Status Decode(const Json& j, int& out, const std::string& where) {
  int64_t wide = out;
  RETURN_IF_ERROR(Decode(j, wide, where));
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    return TypeError(j, where, "integer");
  }
  out = static_cast<int>(wide);
  return Status::Ok();
}

Status Decode(const Json& j, uint64_t& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_number_unsigned()) return TypeError(j, where, "unsigned integer");
  out = j.get<uint64_t>();
  return Status::Ok();
}

Status Decode(const Json& j, double& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_number()) return TypeError(j, where, "number");
  out = j.get<double>();
  return Status::Ok();
}

Status Decode(const Json& j, bool& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_boolean()) return TypeError(j, where, "bool");
  out = j.get<bool>();
  return Status::Ok();
}

Status Decode(const Json& j, std::string& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_string()) return TypeError(j, where, "text");
  out = j.get<std::string>();
  return Status::Ok();
}

Status Decode(const Json& j, Timestamp& out, const std::string& where) {
  if (j.is_null()) return Status::Ok();
  if (!j.is_string()) return TypeError(j, where, "timestamp");
  const auto& text = j.get_ref<const std::string&>();
  if (!IsRfc3339(text)) {
    std::string field = where.empty() ? "" : " in field " + where;
    return Status::Error("json: invalid timestamp \"" + text + "\"" + field +
                         " (expected RFC 3339, for example 2025-01-31T09:15:00Z)");
  }
  out.text = text;
  return Status::Ok();
}

}  // namespace codec
}  // namespace dagamora
