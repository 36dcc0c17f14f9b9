#include "backend/services/test_slip.h"

#include "backend/services/escpos.h"
#include "backend/services/print_format.h"

namespace dagamora {

std::string ComposeTestSlip(const PrintHeader& header, const std::tm& local) {
  std::string out;
  out += escpos::kInitialise;
  out += escpos::kCentre;
  AppendLine(out, "TEST PRINT BERHASIL");
  AppendLine(out, PrintableText(header.store_name));
  AppendRule(out, kSlipRuleWidth);
  AppendLine(out, "Jika Anda melihat struk ini,");
  AppendLine(out, "berarti printer sudah terhubung.");
  AppendRule(out, kSlipRuleWidth);
  AppendLine(out, FormatSlipTime(local));
  AppendFeeds(out, kBlankLinesBeforeCut);
  out += escpos::kFeedAndCut;
  return out;
}

}  // namespace dagamora
