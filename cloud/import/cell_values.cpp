/*
 * Reads cell text into an exact decimal (sign, whole digits and fraction digits) and turns it into
 * money, stock counts or barcodes without binary floating point. ParseNumber trims the text and
 * refuses formulas. It strips accounting parentheses, signs and, for typed text, currency marks.
 * It then tries the scientific form first, the plain machine decimal for number cells, and
 * otherwise Separated, which decides whether '.' or ',' groups thousands or marks decimals. Every
 * path ends in Place, which normalises the result. ParseMoney, ParseStock and NormalizeBarcode
 * then check the sign, range and fraction of that decimal.
 */
#include "cloud/import/cell_values.h"

#include <algorithm>
#include <cstdlib>

namespace dagamora::cloud {
namespace {

// An exact decimal: no binary floating point between the text and the cents.
struct Decimal {
  // Place keeps both strings normalised, so zero is the only value with both of them empty.
  bool negative = false;
  std::string whole;     // no leading zeros; empty for zero
  std::string fraction;  // no trailing zeros
  bool IsZero() const { return whole.empty() && fraction.empty(); }
};

// Widest exponent a cell may carry: far beyond any price, count or barcode.
constexpr int kMaxShift = 64;

// Length of the white space at `text[at]`: ASCII blanks, no-break spaces, the
// Unicode spaces of U+2000..U+200B, U+202F, U+205F, U+3000 and a stray BOM.
size_t SpaceAt(std::string_view text, size_t at) {
  // Bytes past the end read as 0, so the multi-byte checks never index outside `text`.
  auto byte = [&](size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
  };
  unsigned char c = byte(0);
  // '\t'..'\r' covers tab, line feed, vertical tab, form feed and carriage return.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && byte(1) == 0xA0) return 2;
  if (c == 0xE2 && byte(1) == 0x80 && (byte(2) <= 0x8B || byte(2) == 0xAF)) return 3;
  if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;
  if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
  if (c == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  // An empty text is not all digits, so forms like "3." or "1.E5", with nothing after the
  // separator, are refused.
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Only `text` is lower-cased, so `prefix` must already be lower-case ASCII.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The text as quoted in a reason: short enough for a result list.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return "'" + std::string(text) + "'";
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

Status NotANumber(std::string_view text) { return Status::Error("bukan angka: " + Quoted(text)); }

// Digits with the decimal point after `point` of them, times 10^exponent.
Result<Decimal> Place(std::string_view digits, int64_t point, int64_t exponent, bool negative) {
  // `at` is where the point lands in `digits`. For "8,99E+12" the digits are "899", point 1 and
  // exponent 12, so at is 13 and whole becomes "899" followed by ten zeros. For "5E-3", at is -2
  // and fraction becomes "005".
  int64_t at = point + exponent;
  if (at > kMaxShift || at < -kMaxShift) return Status::Error("angka di luar batas");
  std::string all(digits);
  Decimal out;
  out.negative = negative;
  if (at <= 0) {
    out.fraction = std::string(static_cast<size_t>(-at), '0') + all;
  } else if (static_cast<size_t>(at) >= all.size()) {
    out.whole = all + std::string(static_cast<size_t>(at) - all.size(), '0');
  } else {
    out.whole = all.substr(0, static_cast<size_t>(at));
    out.fraction = all.substr(static_cast<size_t>(at));
  }
  // find_first_not_of gives npos for an all-zero whole, and the min clamps that so the whole
  // string is erased and zero stays empty.
  out.whole.erase(0, std::min(out.whole.find_first_not_of('0'), out.whole.size()));
  while (!out.fraction.empty() && out.fraction.back() == '0') out.fraction.pop_back();
  return out;
}

// "d[.d]E[+-]d" (',' also before the decimals unless `machine`).
std::optional<Result<Decimal>> Scientific(std::string_view body, bool machine, bool negative) {
  // nullopt means there is no exponent and the caller tries the other forms. Once an 'e' or 'E' is
  // present, only the scientific reading counts, so "item" is refused rather than parsed another
  // way.
  size_t e = body.find_first_of("eE");
  if (e == std::string_view::npos) return std::nullopt;
  std::string_view mantissa = body.substr(0, e);
  std::string_view exponent = body.substr(e + 1);
  bool exponent_negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    exponent_negative = exponent[0] == '-';
    exponent.remove_prefix(1);
  }
  // At most four exponent digits keep atoi within int; Place then refuses shifts beyond kMaxShift.
  if (!AllDigits(exponent) || exponent.size() > 4) return Result<Decimal>(NotANumber(body));
  size_t separator = mantissa.find_first_of(machine ? "." : ".,");
  std::string_view whole = mantissa.substr(0, separator);
  std::string_view fraction =
      separator == std::string_view::npos ? std::string_view() : mantissa.substr(separator + 1);
  // The whole part must hold digits, so ".5E3" is refused; a separator without decimals after it
  // is refused as well.
  if (!AllDigits(whole) || (separator != std::string_view::npos && !AllDigits(fraction))) {
    return Result<Decimal>(NotANumber(body));
  }
  int64_t shift = std::atoi(std::string(exponent).c_str());
  return Place(std::string(whole) + std::string(fraction), static_cast<int64_t>(whole.size()),
               exponent_negative ? -shift : shift, negative);
}

// Digits in groups of three after the first group of one to three digits,
// joined by `separator`; the digits without separators.
std::optional<std::string> Grouped(std::string_view text, char separator) {
  std::string digits;
  size_t start = 0;
  bool first = true;
  while (true) {
    // An empty group fails AllDigits before group[0] is read, so "", "1..234" and a trailing
    // separator return nullopt. For example, "1.234.567" gives "1234567", while "1.23.4" fails on
    // the two-digit "23".
    size_t end = text.find(separator, start);
    std::string_view group = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!AllDigits(group)) return std::nullopt;
    if (first ? (group.size() > 3 || group[0] == '0') : group.size() != 3) return std::nullopt;
    digits += group;
    first = false;
    if (end == std::string_view::npos) return digits;
    start = end + 1;
  }
}

// A number text without sign or currency: digits with '.' and ','.
Result<Decimal> Separated(std::string_view body, bool negative) {
  size_t last_dot = body.rfind('.');
  size_t last_comma = body.rfind(',');
  bool dot = last_dot != std::string_view::npos;
  bool comma = last_comma != std::string_view::npos;
  std::string whole;
  std::string_view fraction;
  // When both separators occur, the later one marks decimals and the other must group everything
  // before it. For "3.500,50", Grouped("3.500", '.') gives "3500" and the fraction is "50".
  if (dot && comma) {
    size_t at = std::max(last_dot, last_comma);
    char group = at == last_dot ? ',' : '.';
    std::optional<std::string> digits = Grouped(body.substr(0, at), group);
    fraction = body.substr(at + 1);
    if (!digits || !AllDigits(fraction)) return NotANumber(body);
    whole = *digits;
  } else if (dot || comma) {
    char separator = dot ? '.' : ',';
    size_t first = body.find(separator);
    size_t last = dot ? last_dot : last_comma;
    std::string_view before = body.substr(0, first);
    std::string_view after = body.substr(first + 1);
    // A lone separator groups only when it is followed by exactly three digits and preceded by one
    // to three digits without a leading zero. So "3,500" is 3500, "0,500" is 0.5, "3500.5" is
    // 3500.5, and "1234,567" reads as 1234.567 (money later rounds it).
    bool grouping = first != last || (after.size() == 3 && before.size() <= 3 && !before.empty() &&
                                      before[0] != '0');
    if (grouping) {
      std::optional<std::string> digits = Grouped(body, separator);
      if (!digits) return NotANumber(body);
      whole = *digits;
    } else {
      if (!AllDigits(before) || !AllDigits(after)) return NotANumber(body);
      whole = before;
      fraction = after;
    }
  } else {
    if (!AllDigits(body)) return NotANumber(body);
    whole = body;
  }
  return Place(whole + std::string(fraction), static_cast<int64_t>(whole.size()), 0, negative);
}

Result<Decimal> ParseNumber(const SourceCell& cell) {
  std::string text = TrimSpaces(cell.text);
  if (text.empty()) return Status::Error("kosong");
  if (text[0] == '=') return Status::Error("berisi rumus, bukan angka: " + Quoted(text));
  std::string_view body = text;
  bool negative = false;
  auto take_sign = [&] {
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
      // The sign only ever turns negative, so "(-5)" or a sign both before and after "Rp" stays
      // negative instead of cancelling.
      negative = negative || body[0] == '-';
      body.remove_prefix(1);
    }
  };
  auto trim = [&] {
    while (size_t n = body.empty() ? 0 : SpaceAt(body, 0)) body.remove_prefix(n);
  };
  // The parenthesis test runs on the fully trimmed text, before any sign is taken.
  if (body.size() >= 2 && body.front() == '(' && body.back() == ')') {  // accounting negative
    negative = true;
    body = body.substr(1, body.size() - 2);
  }
  take_sign();
  // Currency marks and the ",-" tail are stripped only from typed text; a number cell is always a
  // bare machine decimal.
  if (!cell.number) {
    if (StartsWithNoCase(body, "idr")) {
      body.remove_prefix(3);
    } else if (StartsWithNoCase(body, "rp")) {
      body.remove_prefix(2);
      // The dot of "Rp." is dropped; a dot after "IDR" is kept and makes the text fail as a
      // number.
      if (!body.empty() && body[0] == '.') body.remove_prefix(1);
    }
    trim();
    take_sign();
    if (body.size() >= 2 && (body.ends_with(",-") || body.ends_with(".-"))) {
      body.remove_suffix(2);
    }
  }
  // Texts such as "Rp" or "-" alone are left empty here and are refused, quoting the full cell
  // text.
  if (body.empty()) return NotANumber(text);
  if (std::optional<Result<Decimal>> scientific = Scientific(body, cell.number, negative)) {
    // Reasons from Scientific, including "angka di luar batas", are replaced by one message
    // quoting the whole cell text.
    if (!scientific->ok()) return NotANumber(text);
    return *scientific;
  }
  // In a number cell '.' is always the decimal point and a ',' is refused, so "3.125" is 3.125 and
  // never 3125.
  if (cell.number) {
    size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(fraction))) {
      return NotANumber(text);
    }
    return Place(std::string(whole) + std::string(fraction), static_cast<int64_t>(whole.size()), 0,
                 negative);
  }
  Result<Decimal> value = Separated(body, negative);
  if (!value.ok()) return NotANumber(text);
  return value;
}

// The whole part as a number when it has at most `max_digits` digits.
std::optional<int64_t> WholeValue(const Decimal& value, size_t max_digits) {
  // Capping the digit count keeps the loop from overflowing int64; callers compare the result to
  // their own maximum afterwards. An empty whole gives 0.
  if (value.whole.size() > max_digits) return std::nullopt;
  int64_t out = 0;
  for (char c : value.whole) out = out * 10 + (c - '0');
  return out;
}

}  // namespace

std::string TrimSpaces(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t n = SpaceAt(text, start);
    if (n == 0) break;
    start += n;
  }
  size_t end = text.size();
  // SpaceAt only looks forward, so each candidate start 1 to 3 bytes before `end` is tried. The
  // longest one whose space ends exactly at `end` is removed.
  while (end > start) {
    size_t n = 0;
    for (size_t length = 1; length <= 3 && length <= end - start; ++length) {
      if (SpaceAt(text, end - length) == length) n = length;
    }
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(start, end - start));
}

Result<int64_t> ParseMoney(const SourceCell& cell) {
  Result<Decimal> value = ParseNumber(cell);
  if (!value.ok()) return value.status();
  // A minus on zero is accepted, so "-0" reads as 0.
  if (value->negative && !value->IsZero()) return Status::Error("tidak boleh negatif");
  // kMaxRupiah has 12 digits, so a 13-digit whole passes this cap only to fail the range check,
  // and no overflow happens.
  std::optional<int64_t> rupiah = WholeValue(*value, 13);
  if (!rupiah || *rupiah > kMaxRupiah) return Status::Error("terlalu besar");
  // The fraction is padded to three digits, and digits after the third are ignored. For example,
  // "0,125" gives 12 plus 1 for the third digit, so 13; "3500,5" gives 350050.
  std::string cents = (value->fraction + "000").substr(0, 3);
  int64_t hundredths = *rupiah * 100 + (cents[0] - '0') * 10 + (cents[1] - '0');
  if (cents[2] >= '5') ++hundredths;  // half up
  return hundredths;
}

Result<int64_t> ParseStock(const SourceCell& cell) {
  Result<Decimal> value = ParseNumber(cell);
  if (!value.ok()) return value.status();
  if (value->negative && !value->IsZero()) return Status::Error("tidak boleh negatif");
  // Place has already dropped trailing zeros, so "12,00" and "12.0" count as whole. Note that
  // "12,000" reads as twelve thousand.
  if (!value->fraction.empty()) {
    return Status::Error("harus bilangan bulat: " + Quoted(TrimSpaces(cell.text)));
  }
  // kMaxStock has 9 digits, so the 10-digit cap only avoids overflow before the range check.
  std::optional<int64_t> count = WholeValue(*value, 10);
  if (!count || *count > kMaxStock) return Status::Error("terlalu besar");
  return *count;
}

Result<std::optional<std::string>> NormalizeBarcode(const SourceCell& cell) {
  std::string text = TrimSpaces(cell.text);
  // An empty cell is a success holding nullopt, not an error.
  if (text.empty()) return std::optional<std::string>();
  if (text[0] == '=') return Status::Error("berisi rumus: " + Quoted(text));
  std::string_view view = text;
  size_t point = view.find('.');
  // The text must start with a digit and parse as scientific. Scientific is only called once an
  // 'e' or 'E' is known to be present, so its optional is always engaged here, and texts like
  // "12E" or "ABC1E5" stay as typed.
  bool scientific = !cell.number && view.find_first_of("eE") != std::string_view::npos &&
                    IsDigit(view[0]) && Scientific(view, false, false)->ok();
  if (cell.number || scientific) {
    Result<Decimal> value = ParseNumber(cell);
    // Any minus sign is refused here, even on zero.
    if (!value.ok() || value->negative || !value->fraction.empty()) {
      return Status::Error("bukan bilangan bulat: " + Quoted(text));
    }
    // Zero has an empty whole, so it is stored as "0".
    text = value->whole.empty() ? "0" : value->whole;
  } else if (point != std::string_view::npos && AllDigits(view.substr(0, point)) &&
             view.find_first_not_of('0', point + 1) == std::string_view::npos &&
             point + 1 < view.size()) {
    text.resize(point);  // "8999881234567.0": a number column written by a program
  }
  if (text.size() > kMaxBarcodeBytes) {
    return Status::Error("terlalu panjang (maks. " + std::to_string(kMaxBarcodeBytes) +
                         " karakter)");
  }
  return std::optional<std::string>(std::move(text));
}

}  // namespace dagamora::cloud
