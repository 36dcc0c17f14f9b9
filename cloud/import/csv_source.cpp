// CSV rows through libcsv.
#include <csv.h>

#include <memory>

#include "backend/common/unicode_text.h"
#include "cloud/import/import_file.h"
#include "cloud/import/sheet_source.h"

namespace dagamora::cloud {
namespace {

// Input goes to libcsv in pieces, so a stop set by the sink takes effect at the next piece
// boundary.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr int kDelimiterSearchLines = 10;

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F for two-byte, 0x0F for three-byte and
    // 0x07 for four-byte sequences.
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The lower bounds refuse overlong forms; for example, C0 80 decodes to 0, which is below
    // 0x80. Surrogate halves and values above U+10FFFF are refused too.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Windows-1252, which Excel's plain "CSV" writes on an Indonesian Windows.
std::string FromWindows1252(std::string_view text) {
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char raw : text) {
    unsigned char c = static_cast<unsigned char>(raw);
    // Bytes 0x80..0x9F go through kHigh; every other byte becomes the code point of the same
    // value.
    AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return out;
}

// The most frequent of ';', ',' and tab outside quotes in the first line
// that holds any of them; ',' on a tie or when no line does.
char DetectDelimiter(std::string_view text) {
  size_t start = 0;
  for (int line = 0; line < kDelimiterSearchLines && start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (size_t i = start; i < end; ++i) {
      char c = text[i];
      // Quote state starts over on each line, so a field quoted across lines is only partly
      // skipped.
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      semicolons += c == ';';
      commas += c == ',';
      tabs += c == '\t';
    }
    if (semicolons + commas + tabs > 0) {
      // Ties go to ',': a semicolon needs more hits than commas and at least as many as tabs, and
      // a tab needs more than both. So "a;b,c" gives ','.
      if (semicolons > commas && semicolons >= tabs) return ';';
      if (tabs > commas && tabs > semicolons) return '\t';
      return ',';
    }
    start = end + 1;
  }
  return ',';
}

struct ParseState {
  RowSink* sink = nullptr;
  std::vector<SourceCell> cells;
  // Counts every record passed on from libcsv, blank ones included, so a quoted field holding line
  // breaks still counts as one row.
  int64_t line = 1;
  // The terminator of the previous record, kept to recognise the LF half of a CRLF.
  int last_end = 0;
  bool stop = false;
  Status error;
};

void OnField(void* data, size_t size, void* opaque) {
  auto* state = static_cast<ParseState*>(opaque);
  // Fields after kMaxImportColumns in a record are dropped, and nothing is kept once parsing has
  // stopped.
  if (state->stop || state->cells.size() >= kMaxImportColumns) return;
  // CSV fields are always text, never machine numbers.
  state->cells.push_back({std::string(static_cast<const char*>(data), size), false});
}

void OnRecord(int end, void* opaque) {
  auto* state = static_cast<ParseState*>(opaque);
  // With CSV_REPALL_NL the LF of a CRLF comes as an empty record of its own.
  bool crlf_tail = end == '\n' && state->last_end == '\r' && state->cells.empty();
  state->last_end = end;
  if (crlf_tail || state->stop) {
    state->cells.clear();
    return;
  }
  // The row number is taken before the blank test, so skipped blank rows still use up a number.
  int64_t number = state->line++;
  bool blank = true;
  for (const SourceCell& cell : state->cells) blank = blank && TrimSpaces(cell.text).empty();
  if (!blank) {
    Status status = state->sink->Row(number, state->cells);
    if (!status.ok()) {
      state->error = status;
      state->stop = true;
    } else if (state->sink->SheetDone()) {
      state->stop = true;
    }
  }
  state->cells.clear();
}

// Only ' ' is space for libcsv, so a tab is never taken as padding and can serve as the delimiter.
int IsBlank(unsigned char c) { return c == ' '; }

}  // namespace

Status ReadCsv(std::string_view bytes, RowSink& sink) {
  // The BOM is removed before the UTF-8 check, and it would be removed in the same way before
  // transcoding.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string transcoded;
  // Text that is not valid UTF-8 is transcoded as a whole. `transcoded` stays in scope, so `bytes`
  // can refer to it for the rest of the call.
  if (!IsValidUtf8(bytes)) {
    transcoded = FromWindows1252(bytes);
    bytes = transcoded;
  }
  csv_parser parser;
  if (csv_init(&parser, CSV_REPALL_NL) != 0) return Status::Error("Gagal menyiapkan pembaca CSV");
  // From here on csv_free runs on every return, including the error return inside the loop.
  std::unique_ptr<csv_parser, void (*)(csv_parser*)> guard(&parser, csv_free);
  csv_set_delim(&parser, static_cast<unsigned char>(DetectDelimiter(bytes)));
  csv_set_space_func(&parser, IsBlank);

  ParseState state;
  state.sink = &sink;
  // CSV has a single sheet and no sheet name.
  sink.BeginSheet("");
  for (size_t at = 0; at < bytes.size() && !state.stop; at += kChunkBytes) {
    size_t size = std::min(kChunkBytes, bytes.size() - at);
    // csv_parse returns the bytes it consumed; a shorter count means libcsv hit an error.
    if (csv_parse(&parser, bytes.data() + at, size, OnField, OnRecord, &state) != size) {
      return Status::Error(std::string("File CSV tidak dapat dibaca: ") +
                           csv_strerror(csv_error(&parser)));
    }
  }
  // csv_fini hands over a last record that has no line break. It is skipped after a stop, so no
  // row reaches the sink after an error or SheetDone.
  if (!state.stop) csv_fini(&parser, OnField, OnRecord, &state);
  // This is the sink's failing status when there is one, otherwise the default-constructed Status.
  return state.error;
}

}  // namespace dagamora::cloud
