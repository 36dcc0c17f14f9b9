#include "backend/services/sale_receipt.h"

#include "backend/services/escpos.h"
#include "backend/services/print_format.h"

namespace dagamora {
namespace {

// An item's second line: "<quantity> x <price>" on the left, its total on
// the right, one space between: together kPaperWidth.
constexpr size_t kItemQuantityWidth = 20;
constexpr size_t kItemTotalWidth = 11;
// Summary labels are padded to one width so that, right-aligned, all
// summary amounts stand in one column.
constexpr size_t kSummaryLabelWidth = 11;
constexpr size_t kSummaryAmountWidth = 10;

std::string SummaryLine(std::string_view label, double amount) {
  return PadRight(label, kSummaryLabelWidth) + "Rp " +
         PadLeft(FormatAmount(amount), kSummaryAmountWidth);
}

}  // namespace

std::string ComposeSaleReceipt(const Order& order, const PrintHeader& header,
                               std::string_view receipt_text, const std::tm& local) {
  using namespace escpos;
  std::string out;
  out.reserve(512 + order.items.size() * 72);

  out += kInitialise;
  out += kCentre;
  out += kDoubleWidth;
  out += PrintableText(header.store_name);
  out += kNormal;
  AppendFeeds(out);
  AppendStoreContact(out, header);
  AppendRule(out, kPaperWidth);
  AppendLine(out, "No: #" + std::to_string(order.id) + "  " + FormatReceiptTime(local));
  AppendLine(out, "Kasir: " + std::to_string(order.user_id));
  AppendRule(out, kPaperWidth);
  out += kLeft;

  for (const OrderItem& item : order.items) {
    AppendLine(out, PadRight(PrintableText(item.product_name), kPaperWidth));
    std::string quantity = std::to_string(item.quantity) + " x " + FormatAmount(item.price);
    AppendLine(out, PadRight(quantity, kItemQuantityWidth) + " " +
                        PadLeft(FormatAmount(item.total), kItemTotalWidth));
  }

  AppendRule(out, kPaperWidth);
  out += kRight;
  AppendLine(out, SummaryLine("Subtotal:", order.total_amount));
  if (order.tax_amount > 0) AppendLine(out, SummaryLine("Pajak:", order.tax_amount));
  if (order.discount > 0) AppendLine(out, SummaryLine("Diskon:", order.discount));
  out += kFontB;
  out += SummaryLine("TOTAL:", order.final_amount);
  out += kNormal;
  AppendFeeds(out);
  AppendRule(out, kPaperWidth);
  AppendLine(out, SummaryLine("Bayar:", order.amount_paid));
  AppendLine(out, SummaryLine("Kembali:", order.change_amount));

  AppendFeeds(out);
  out += kCentre;
  if (receipt_text.empty()) {
    AppendLine(out, "Terima Kasih Atas");
    AppendLine(out, "Kunjungan Anda");
  } else {
    AppendLine(out, PrintableText(receipt_text));
  }
  AppendFeeds(out, kBlankLinesBeforeCut);
  out += kFeedAndCut;
  return out;
}

}  // namespace dagamora
