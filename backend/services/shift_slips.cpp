#include "backend/services/shift_slips.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "backend/common/unicode_text.h"
#include "backend/services/escpos.h"
#include "backend/services/print_format.h"

namespace dagamora {
namespace {

constexpr const char* kNotFilled = "(Tidak diisi)";
constexpr const char* kInvalidFormat = "(Format tidak valid)";

// A decimal integer with an optional sign and nothing else ("+500", "-5").
bool ParseDenomination(std::string_view key, int64_t& value) {
  bool plus = !key.empty() && key.front() == '+';
  if (plus) key.remove_prefix(1);
  if (key.empty() || (plus && (key.front() < '0' || key.front() > '9'))) return false;
  auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  return ec == std::errc() && ptr == key.data() + key.size();
}

// Counts are whole numbers that fit a 64-bit integer; null counts as 0.
bool ReadCount(const nlohmann::json& j, int64_t& count) {
  if (j.is_null()) {
    count = 0;
    return true;
  }
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    count = static_cast<int64_t>(u);
    return true;
  }
  if (j.is_number_integer()) {
    count = j.get<int64_t>();
    return true;
  }
  return false;
}

// The product of two 64-bit values can exceed 64 bits; it is printed exactly
// rather than wrapped into a wrong (possibly negative) sum.
std::string Int128Text(__int128 value) {
  if (value == 0) return "0";
  bool negative = value < 0;
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1
                                         : static_cast<unsigned __int128>(value);
  std::string digits;
  while (magnitude > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return negative ? "-" + digits : digits;
}

// Both slips open alike: reset, the centred store block in normal size, the
// title between rules, then who and when, left-aligned, closed by a rule.
void SlipTop(std::string& out, const PrintHeader& header, std::string_view title,
             const std::string& username, int64_t user_id, const std::tm& local) {
  out += escpos::kInitialise;
  out += escpos::kCentre;
  AppendLine(out, PrintableText(header.store_name));
  AppendStoreContact(out, header);
  AppendRule(out, kSlipRuleWidth);
  AppendLine(out, title);
  AppendRule(out, kSlipRuleWidth);
  out += escpos::kLeft;
  AppendLine(out, "Waktu: " + FormatSlipTime(local));
  AppendLine(out, "Kasir: " + PrintableText(username) + " (ID " + std::to_string(user_id) + ")");
  AppendRule(out, kSlipRuleWidth);
}

// And both close alike: a rule, the signature lines and the cut.
void SlipBottom(std::string& out) {
  AppendRule(out, kSlipRuleWidth);
  AppendLine(out, "Tanda Tangan:");
  AppendLine(out, "Kasir      : ________________");
  AppendLine(out, "Supervisor : ________________");
  AppendFeeds(out);
  out += escpos::kFeedAndCut;
}

void Denominations(std::string& out, const std::string& denoms) {
  for (const std::string& line : FormatDenoms(denoms)) AppendLine(out, line);
}

std::string Rupiah(double amount) { return "Rp " + FormatAmount(amount); }

}  // namespace

std::vector<std::string> FormatDenoms(std::string_view denoms) {
  if (TrimSpace(denoms).empty()) return {kNotFilled};
  nlohmann::json parsed = nlohmann::json::parse(denoms, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_null())) return {kInvalidFormat};
  if (parsed.is_null() || parsed.empty()) return {kNotFilled};

  std::set<int64_t, std::greater<>> values;
  for (const auto& [key, count] : parsed.items()) {
    int64_t unused;
    if (!ReadCount(count, unused)) return {kInvalidFormat};
    int64_t value;
    if (ParseDenomination(key, value)) values.insert(value);
  }

  std::vector<std::string> lines;
  for (int64_t value : values) {
    auto it = parsed.find(std::to_string(value));
    if (it == parsed.end()) continue;
    int64_t count = 0;
    ReadCount(*it, count);
    if (count <= 0) continue;
    lines.push_back("Rp " + std::to_string(value) + " x " + std::to_string(count) + " = " +
                    Int128Text(static_cast<__int128>(value) * count));
  }
  if (lines.empty()) return {kNotFilled};
  return lines;
}

std::string ComposeSessionOpenSlip(const SessionOpenPrintRequest& request,
                                   const PrintHeader& header, const std::tm& local) {
  std::string out;
  SlipTop(out, header, "BUKA SESI KASIR", request.username, request.user_id, local);
  AppendLine(out, "Ringkasan Uang Diterima");
  Denominations(out, request.denoms);
  AppendRule(out, kSlipRuleWidth);
  AppendLine(out, "Total Modal: " + Rupiah(request.amount));
  SlipBottom(out);
  return out;
}

std::string ComposeSessionCloseSlip(const SessionClosePrintRequest& request,
                                    const PrintHeader& header, const std::tm& local) {
  std::string out;
  SlipTop(out, header, "TUTUP SESI KASIR", request.username, request.user_id, local);
  AppendLine(out, "Modal Awal: " + Rupiah(request.start_amount));
  AppendLine(out, "Penjualan Tunai: " + Rupiah(request.cash_sales));
  AppendLine(out, "Saldo Seharusnya: " + Rupiah(request.expected));
  AppendLine(out, "Uang Fisik: " + Rupiah(request.physical));
  if (request.difference != 0) AppendLine(out, "Selisih: " + Rupiah(request.difference));
  AppendRule(out, kSlipRuleWidth);
  AppendLine(out, "Rincian Uang Fisik");
  Denominations(out, request.denoms);
  SlipBottom(out);
  return out;
}

}  // namespace dagamora
