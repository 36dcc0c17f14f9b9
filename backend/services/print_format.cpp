#include "backend/services/print_format.h"

#include <cstdio>

#include "backend/common/unicode_text.h"
#include "backend/services/escpos.h"

namespace dagamora {

std::string FormatAmount(double value) {
  // glibc's printf rounds the exact binary value to nearest, ties to even,
  // which is the rounding the receipts have always shown.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  std::string text(buffer);
  if (text == "-0") return "0";
  return text;
}

std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  size_t count = CountCodePoints(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string PadLeft(std::string_view text, size_t width) {
  size_t count = CountCodePoints(text);
  std::string out(count < width ? width - count : 0, ' ');
  out += text;
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') continue;
    out += c;
  }
  return out;
}

void AppendLine(std::string& out, std::string_view text) {
  out += text;
  out += escpos::kLineFeed;
}

void AppendRule(std::string& out, size_t width) {
  out.append(width, '-');
  out += escpos::kLineFeed;
}

void AppendFeeds(std::string& out, size_t count) {
  for (size_t i = 0; i < count; ++i) out += escpos::kLineFeed;
}

void AppendStoreContact(std::string& out, const PrintHeader& header) {
  if (!header.store_address.empty()) AppendLine(out, PrintableText(header.store_address));
  if (!header.store_phone.empty()) AppendLine(out, "Tel: " + PrintableText(header.store_phone));
}

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

namespace {

std::string Strftime(const char* format, const std::tm& local) {
  char buffer[64];
  size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace

std::string FormatReceiptTime(const std::tm& local) { return Strftime("%d/%m/%y %H:%M", local); }

std::string FormatSlipTime(const std::tm& local) { return Strftime("%d/%m/%Y %H:%M:%S", local); }

}  // namespace dagamora
