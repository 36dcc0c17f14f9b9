#include "backend/platform/xlsx/shared_strings.h"

#include "backend/common/unicode_text.h"
#include "backend/platform/xlsx/xml_part.h"

namespace dagamora::xlsx {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(std::vector<std::string>& out) : out_(out) {}

  void Start(std::string_view name, const char**) override {
    if (name == "si") {
      if (out_.size() >= kMaxSharedStrings) {
        error = Status::Error("terlalu banyak teks bersama");
        return;
      }
      in_item_ = true;
      current_.clear();
    } else if (name == "rPh") {
      ++in_phonetic_;
    } else if (name == "t" && in_item_ && in_phonetic_ == 0) {
      in_text_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "si") {
      in_item_ = false;
      out_.push_back(current_.find("_x") == std::string::npos ? current_
                                                              : DecodeOfficeEscapes(current_));
    } else if (name == "rPh") {
      --in_phonetic_;
    } else if (name == "t") {
      in_text_ = false;
    }
  }
  void Text(std::string_view text) override {
    if (in_text_) current_.append(text);
  }

 private:
  std::vector<std::string>& out_;
  std::string current_;
  bool in_item_ = false;
  bool in_text_ = false;
  int in_phonetic_ = 0;
};

}  // namespace

std::string DecodeOfficeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      int code = 0;
      bool hex = true;
      for (size_t k = i + 2; k < i + 6; ++k) {
        int digit = HexValue(text[k]);
        if (digit < 0) {
          hex = false;
          break;
        }
        code = code * 16 + digit;
      }
      if (hex) {
        AppendUtf8(out, static_cast<unsigned>(code));
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

Result<std::vector<std::string>> ReadSharedStrings(const ZipArchive& archive,
                                                   std::string_view part) {
  std::vector<std::string> strings;
  SharedStringsHandler handler(strings);
  RETURN_IF_ERROR(ParseXmlPart(archive, part, handler, kMaxSharedStringsBytes));
  return strings;
}

}  // namespace dagamora::xlsx
