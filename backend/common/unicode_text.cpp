#include "backend/common/unicode_text.h"

#include <locale.h>
#include <wctype.h>

namespace dagamora {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;  // marks a byte that is not UTF-8

// Decodes the character at `pos`; returns its length in bytes (at least 1).
// A byte that does not start a well-formed sequence decodes alone as kInvalid.
size_t Decode(std::string_view s, size_t pos, char32_t& cp) {
  unsigned char b0 = static_cast<unsigned char>(s[pos]);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    cp = kInvalid;
    return 1;
  }
  if (pos + len > s.size()) {
    cp = kInvalid;
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      cp = kInvalid;
      return 1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = kInvalid;
    return 1;
  }
  return len;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The C library's Unicode case tables, independent of the process locale
// (which the program never sets).
locale_t UnicodeCase() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t Lower(char32_t cp) {
  if (cp == kInvalid) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  locale_t locale = UnicodeCase();
  return locale ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)) : cp;
}

// One representative per simple-folding orbit: lower case of the upper case
// joins pairs such as σ/ς/Σ and k/K/K (Kelvin sign). The Turkic İ and ı have
// no simple folding and stay themselves.
char32_t Fold(char32_t cp) {
  if (cp == kInvalid || cp == 0x130 || cp == 0x131) return cp;
  if (cp < 0x80) return Lower(cp);
  locale_t locale = UnicodeCase();
  if (!locale) return cp;
  return static_cast<char32_t>(towlower_l(towupper_l(static_cast<wint_t>(cp), locale), locale));
}

}  // namespace

size_t CountCodePoints(std::string_view text) {
  size_t count = 0;
  char32_t cp;
  for (size_t pos = 0; pos < text.size(); pos += Decode(text, pos, cp)) ++count;
  return count;
}

size_t CodePointPrefixBytes(std::string_view text, size_t code_points) {
  size_t pos = 0;
  char32_t cp;
  for (size_t seen = 0; pos < text.size() && seen < code_points; ++seen) {
    pos += Decode(text, pos, cp);
  }
  return pos;
}

std::string TrimSpace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  char32_t cp;
  while (begin < end) {
    size_t len = Decode(text, begin, cp);
    if (!IsSpace(cp)) break;
    begin += len;
  }
  // Walk forward to find where the trailing white space starts, since UTF-8
  // cannot be decoded reliably backwards through invalid bytes.
  size_t last_end = begin;
  for (size_t pos = begin; pos < end;) {
    size_t len = Decode(text, pos, cp);
    pos += len;
    if (!IsSpace(cp)) last_end = pos;
  }
  return std::string(text.substr(begin, last_end - begin));
}

std::string ToLowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = Decode(text, pos, cp);
    if (cp == kInvalid) {
      out += text[pos];
    } else {
      Encode(Lower(cp), out);
    }
    pos += len;
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca, cb;
    size_t la = Decode(a, i, ca);
    size_t lb = Decode(b, j, cb);
    if (ca == kInvalid || cb == kInvalid) {
      if (ca != cb || a[i] != b[j]) return false;
    } else if (ca != cb && Fold(ca) != Fold(cb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace dagamora
