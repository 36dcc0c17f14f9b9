// The host's one set of UTF-8 text rules: counting characters, trimming
// white space, lower-casing and comparing names without regard to letter
// case. Receipts, imports, orders, printer names and the bridge all use
// these, so the same text counts and trims the same everywhere.
//
// Bytes that are not valid UTF-8 are never dropped or replaced; each such
// byte counts as one character and compares as itself.
//
// Thread safety: all functions are pure and safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dagamora {

// The number of characters (Unicode code points) in `text`.
size_t CountCodePoints(std::string_view text);

// The length in bytes of the first `code_points` characters of `text` (all
// of it when it is shorter), so that a cut never splits a character.
size_t CodePointPrefixBytes(std::string_view text, size_t code_points);

// Appends code point `code` (below U+10000) to `out` in UTF-8.
void AppendUtf8(std::string& out, uint32_t code);

// `text` without leading and trailing Unicode white space (the ASCII blanks
// and controls \t \n \v \f \r, U+0085, U+00A0 and the space separators).
std::string TrimSpace(std::string_view text);

// Every letter of `text` in lower case (per code point).
std::string ToLowerText(std::string_view text);

// True when `a` and `b` are equal under Unicode simple case folding
// ("POS58" and "pos58", "Σ" and "ς"); the Turkic dotted and dotless i fold
// only to themselves.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace dagamora
