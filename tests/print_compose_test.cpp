// Byte-exact printouts: each table row is one printout written out from the
// receipt and slip layouts, compared with what the composers produce.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "backend/common/unicode_text.h"
#include "backend/services/print_format.h"
#include "backend/services/sale_receipt.h"
#include "backend/services/shift_slips.h"
#include "backend/services/test_slip.h"
#include "tests/support/escpos_template.h"
#include "tests/support/print_host.h"

namespace dagamora {
namespace {

using testing::EscPos;
using testing::Visible;

using testing::FixedPrintTime;

const PrintHeader kStore{"Toko Maju", "Jl. Mawar No. 5", "0812-3456-789"};

// Builds one sale line. The composer prints total as given, not as quantity times price, so the
// rounding row can pass 1 x 12500.5 with a total of 12501.5.
OrderItem Item(std::string name, int64_t quantity, double price, double total) {
  OrderItem item;
  item.product_name = std::move(name);
  item.quantity = quantity;
  item.price = price;
  item.total = total;
  return item;
}

// Every order gets id 42 and user 7, which each expected head prints as "No: #42" and "Kasir: 7".
// The subtotal goes into total_amount and the total into final_amount, so the Subtotal and TOTAL
// lines read different fields.
Order Sale(std::vector<OrderItem> items, double subtotal, double tax, double discount, double total,
           double paid, double change) {
  Order order;
  order.id = 42;
  order.user_id = 7;
  order.items = std::move(items);
  order.total_amount = subtotal;
  order.tax_amount = tax;
  order.discount = discount;
  order.final_amount = total;
  order.amount_paid = paid;
  order.change_amount = change;
  return order;
}

// Expected top of a receipt for kStore: the store name between the double-size and normal-size
// marks, then the address line, the "Tel:" line, the sale number with the fixed time (two-digit
// year, no seconds) and the cashier id. It ends in <LEFT>, so item rows start left-aligned.
constexpr const char* kReceiptHead = R"(<INIT><CENTRE><DOUBLE>Toko Maju<NORMAL>
Jl. Mawar No. 5
Tel: 0812-3456-789
<DASH32>
No: #42  05/03/25 14:07
Kasir: 7
<DASH32>
<LEFT>)";

// One table row. The name is shown only on failure, and expected is turned into bytes by EscPos
// before it is compared.
struct ReceiptCase {
  std::string name;
  Order order;
  PrintHeader header;
  std::string receipt_text;
  std::string expected;  // template, see escpos_template.h
};

// Reading each {n} as n blanks, every padded row fills the 32 columns of <DASH32>. "Kopi Susu" is
// 9 characters plus 23 blanks. After "Subtotal:  Rp " the amount is padded on the left to 10
// columns, so 36000 gets 5 blanks and 0 gets 9.
TEST(SaleReceiptTest, ComposesTheExactBytes) {
  // Copied into a std::string so each row can append its body with +.
  const std::string head = kReceiptHead;
  // Zero tax and discount leave out the Pajak and Diskon lines, as negative ones do. An empty
  // receipt text prints the two-line default footer. Item rows fit a 15-column quantity part and a
  // 17-column total: "2 x 18000" gets 6 blanks and 36000 gets 12, 18 in all. With 17 and 13
  // characters only the total's 4 blanks remain, so that row runs to 34 columns. Text wider than
  // its field is never cut, as the 37-character name and the 12-digit "Rp 123456789012" show.
  const std::vector<ReceiptCase> cases = {
      {"one item with tax and discount",
       Sale({Item("Kopi Susu", 2, 18000, 36000)}, 36000, 3600, 1000, 38600, 50000, 11400), kStore,
       "Terima kasih atas kunjungan Anda", head + R"(Kopi Susu{23}
2 x 18000{18}36000
<DASH32>
<RIGHT>Subtotal:  Rp {5}36000
Pajak:     Rp {6}3600
Diskon:    Rp {6}1000
<FONTB>TOTAL:     Rp {5}38600<NORMAL>
<DASH32>
Bayar:     Rp {5}50000
Kembali:   Rp {5}11400

<CENTRE>Terima kasih atas kunjungan Anda



<CUT>)"},
      {"no items: the two dashed lines meet, default footer", Sale({}, 0, 0, 0, 0, 0, 0), kStore,
       "", head + R"(<DASH32>
<RIGHT>Subtotal:  Rp {9}0
<FONTB>TOTAL:     Rp {9}0<NORMAL>
<DASH32>
Bayar:     Rp {9}0
Kembali:   Rp {9}0

<CENTRE>Terima Kasih Atas
Kunjungan Anda



<CUT>)"},
      {"name longer than the line is printed whole",
       Sale({Item("Minyak Goreng Kemasan Premium 2 Liter", 1, 42000, 42000)}, 42000, 0, 0, 42000,
            42000, 0),
       kStore, "Terima kasih", head + R"(Minyak Goreng Kemasan Premium 2 Liter
1 x 42000{18}42000
<DASH32>
<RIGHT>Subtotal:  Rp {5}42000
<FONTB>TOTAL:     Rp {5}42000<NORMAL>
<DASH32>
Bayar:     Rp {5}42000
Kembali:   Rp {9}0

<CENTRE>Terima kasih



<CUT>)"},
      {"non-ASCII name is padded by characters, not bytes",
       Sale({Item("Kué Lapis Légit", 3, 5000, 15000)}, 15000, 0, 0, 15000, 20000, 5000), kStore,
       "Terima kasih", head + R"(Kué Lapis Légit{17}
3 x 5000{19}15000
<DASH32>
<RIGHT>Subtotal:  Rp {5}15000
<FONTB>TOTAL:     Rp {5}15000<NORMAL>
<DASH32>
Bayar:     Rp {5}20000
Kembali:   Rp {6}5000

<CENTRE>Terima kasih



<CUT>)"},
      {"negative tax and discount are not printed",
       Sale({Item("Roti", 1, 8000, 8000)}, 8000, -500, -200, 8000, 10000, 2000), kStore,
       "Terima kasih", head + R"(Roti{28}
1 x 8000{20}8000
<DASH32>
<RIGHT>Subtotal:  Rp {6}8000
<FONTB>TOTAL:     Rp {6}8000<NORMAL>
<DASH32>
Bayar:     Rp {5}10000
Kembali:   Rp {6}2000

<CENTRE>Terima kasih



<CUT>)"},
      {"fractions round half to even, minus zero prints 0",
       Sale({Item("Beras", 1, 12500.5, 12501.5)}, 12501.5, 2.5, 3.5, 12500.5, 12500.5, -0.4),
       kStore, "Terima kasih", head + R"(Beras{27}
1 x 12500{18}12502
<DASH32>
<RIGHT>Subtotal:  Rp {5}12502
Pajak:     Rp {9}2
Diskon:    Rp {9}4
<FONTB>TOTAL:     Rp {5}12500<NORMAL>
<DASH32>
Bayar:     Rp {5}12500
Kembali:   Rp {9}0

<CENTRE>Terima kasih



<CUT>)"},
      {"amounts wider than their column are not cut",
       Sale({Item("Emas", 1, 1234567890123, 1234567890123)}, 123456789012, 0, 0, 123456789012,
            123456789012, 0),
       kStore, "Terima kasih", head + R"(Emas{28}
1 x 1234567890123{4}1234567890123
<DASH32>
<RIGHT>Subtotal:  Rp 123456789012
<FONTB>TOTAL:     Rp 123456789012<NORMAL>
<DASH32>
Bayar:     Rp 123456789012
Kembali:   Rp {9}0

<CENTRE>Terima kasih



<CUT>)"},
      {"empty header keeps the mode bytes and a blank store line", Sale({}, 0, 0, 0, 0, 0, 0),
       PrintHeader{}, "Terima kasih",
       R"(<INIT><CENTRE><DOUBLE><NORMAL>
<DASH32>
No: #42  05/03/25 14:07
Kasir: 7
<DASH32>
<LEFT><DASH32>
<RIGHT>Subtotal:  Rp {9}0
<FONTB>TOTAL:     Rp {9}0<NORMAL>
<DASH32>
Bayar:     Rp {9}0
Kembali:   Rp {9}0

<CENTRE>Terima kasih



<CUT>)"},
      {"line breaks inside the receipt text are printed as they are", Sale({}, 0, 0, 0, 0, 0, 0),
       kStore, "Barang yang sudah dibeli\ntidak dapat ditukar", head + R"(<DASH32>
<RIGHT>Subtotal:  Rp {9}0
<FONTB>TOTAL:     Rp {9}0<NORMAL>
<DASH32>
Bayar:     Rp {9}0
Kembali:   Rp {9}0

<CENTRE>Barang yang sudah dibeli
tidak dapat ditukar



<CUT>)"},
      {"printer commands inside names never reach the printer",
       Sale({Item(std::string("Kopi\x1B\x70\x00\x19Susu", 12), 1, 1000, 1000)}, 1000, 0, 0, 1000,
            1000, 0),
       PrintHeader{std::string("Toko\x1D\x56\x42\x00Maju", 12), "", ""}, "Terima kasih\x10\x14",
       R"(<INIT><CENTRE><DOUBLE>TokoVBMaju<NORMAL>
<DASH32>
No: #42  05/03/25 14:07
Kasir: 7
<DASH32>
<LEFT>KopipSusu{23}
1 x 1000{20}1000
<DASH32>
<RIGHT>Subtotal:  Rp {6}1000
<FONTB>TOTAL:     Rp {6}1000<NORMAL>
<DASH32>
Bayar:     Rp {6}1000
Kembali:   Rp {9}0

<CENTRE>Terima kasih



<CUT>)"},
  };
  // In the rounding row, 12501.5 prints 12502, 12500.5 prints 12500, 2.5 prints 2 and 3.5 prints
  // 4. The change of -0.4 rounds to minus zero and prints a plain 0.
  for (const ReceiptCase& row : cases) {
    // The non-ASCII row is 15 characters but 17 bytes, so padding by characters adds 17 blanks
    // where counting bytes would add only 15. In the empty-header row the store line stays blank
    // between the size marks, and the address and "Tel:" lines are left out.
    std::string got = ComposeSaleReceipt(row.order, row.header, row.receipt_text, FixedPrintTime());
    // In the control-byte row, the explicit length 12 keeps the embedded zero bytes in the inputs.
    // The expected output keeps only the printable characters of the store name, the item name and
    // the receipt text.
    std::string want = EscPos(row.expected);
    // On a mismatch this prints the row name and both byte strings through Visible.
    EXPECT_EQ(got, want) << row.name << "\n--- got ---\n"
                         << Visible(got) << "\n--- want ---\n"
                         << Visible(want);
  }
}

// The opening slip around its denomination lines.
std::string OpenSlip(const std::string& header, const std::string& denom_lines,
                     const std::string& total) {
  // Expected opening slip: the caller's header, the title between 31-column dashed lines, the
  // fixed time with a four-digit year and seconds, and the cashier name with its id. Then come the
  // caller's denomination lines, the total and the signature lines. Every line in denom_lines must
  // end in a newline, since the dashed line follows at once.
  return header + R"(<DASH31>
BUKA SESI KASIR
<DASH31>
<LEFT>Waktu: 05/03/2025 14:07:09
Kasir: sari (ID 3)
<DASH31>
Ringkasan Uang Diterima
)" + denom_lines +
         R"(<DASH31>
Total Modal: Rp )" +
         total + R"(
<DASH31>
Tanda Tangan:
Kasir      : ________________
Supervisor : ________________

<CUT>)";
}

// Slip header: unlike the receipt head there is no double size and no separator, because OpenSlip
// adds its own dashed lines.
constexpr const char* kSlipHead = R"(<INIT><CENTRE>Toko Maju
Jl. Mawar No. 5
Tel: 0812-3456-789
)";

// Each request lists the user id, username, amount and denomination text. The total line prints
// the request amount, not the sum of the listed lines: the empty-text row prints 150000 with
// nothing listed, and 12500.5 rounds half to even to 12500. A key that is not a number is skipped,
// but one fractional count makes the whole text invalid.
TEST(ShiftSlipTest, OpeningSlipComposesTheExactBytes) {
  struct Case {
    std::string name;
    SessionOpenPrintRequest request;
    PrintHeader header;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"used and unused denominations, store name in normal size",
       {3, "sari", 203000, R"({"100000": 2, "50000": 0, "1000": 3})"},
       kStore,
       OpenSlip(kSlipHead, "Rp 100000 x 2 = 200000\nRp 1000 x 3 = 3000\n", "203000")},
      {"every count zero",
       {3, "sari", 0, R"({"100000": 0, "500": 0})"},
       kStore,
       OpenSlip(kSlipHead, "(Tidak diisi)\n", "0")},
      {"empty denomination text",
       {3, "sari", 150000, ""},
       kStore,
       OpenSlip(kSlipHead, "(Tidak diisi)\n", "150000")},
      {"denomination text that is not JSON",
       {3, "sari", 150000, "seratus ribu"},
       kStore,
       OpenSlip(kSlipHead, "(Format tidak valid)\n", "150000")},
      {"a fractional count",
       {3, "sari", 150000, R"({"100000": 1.5})"},
       kStore,
       OpenSlip(kSlipHead, "(Format tidak valid)\n", "150000")},
      {"a key that is not a number is skipped",
       {3, "sari", 2000, R"({"koin": 5, "2000": 1})"},
       kStore,
       OpenSlip(kSlipHead, "Rp 2000 x 1 = 2000\n", "2000")},
      {"no address or phone, empty store name",
       {3, "sari", 12500.5, R"({"500": 25})"},
       PrintHeader{},
       OpenSlip("<INIT><CENTRE>\n", "Rp 500 x 25 = 12500\n", "12500")},
  };
  // Each row is composed with the fixed time, so the time line is the same for every row.
  for (const Case& row : cases) {
    std::string got = ComposeSessionOpenSlip(row.request, row.header, FixedPrintTime());
    std::string want = EscPos(row.expected);
    EXPECT_EQ(got, want) << row.name << "\n--- got ---\n"
                         << Visible(got) << "\n--- want ---\n"
                         << Visible(want);
  }
}

// The figure lines vary per row. The Selisih line appears only when the difference is not zero,
// and it keeps its sign.
TEST(ShiftSlipTest, ClosingSlipComposesTheExactBytes) {
  struct Case {
    std::string name;
    SessionClosePrintRequest request;
    std::string figures;  // the lines between the two dashed lines after the cashier
  };
  // The 2000 count is zero, so the expected details list only 50000 and 10000, largest first.
  const std::string denoms = R"({"50000": 4, "10000": 1, "2000": 0})";
  // In the fraction row, 200000.5 prints 200000, 12500.5 prints 12500, 212501.5 prints 212502 and
  // -2501.5 prints -2502, each rounded half to even.
  const std::vector<Case> cases = {
      {"difference 0 has no Selisih line",
       {3, "sari", 200000, 10000, 210000, 210000, 0, denoms},
       "Modal Awal: Rp 200000\nPenjualan Tunai: Rp 10000\nSaldo Seharusnya: Rp 210000\n"
       "Uang Fisik: Rp 210000\n"},
      {"a shortfall keeps its minus sign",
       {3, "sari", 200000, 15000, 215000, 210000, -5000, denoms},
       "Modal Awal: Rp 200000\nPenjualan Tunai: Rp 15000\nSaldo Seharusnya: Rp 215000\n"
       "Uang Fisik: Rp 210000\nSelisih: Rp -5000\n"},
      {"fractions round half to even",
       {3, "sari", 200000.5, 12500.5, 212501.5, 210000, -2501.5, denoms},
       "Modal Awal: Rp 200000\nPenjualan Tunai: Rp 12500\nSaldo Seharusnya: Rp 212502\n"
       "Uang Fisik: Rp 210000\nSelisih: Rp -2502\n"},
  };
  for (const Case& row : cases) {
    // Built per row because only the figure lines between the cashier block and the details
    // change.
    std::string want = EscPos(std::string(kSlipHead) + R"(<DASH31>
TUTUP SESI KASIR
<DASH31>
<LEFT>Waktu: 05/03/2025 14:07:09
Kasir: sari (ID 3)
<DASH31>
)" + row.figures + R"(<DASH31>
Rincian Uang Fisik
Rp 50000 x 4 = 200000
Rp 10000 x 1 = 10000
<DASH31>
Tanda Tangan:
Kasir      : ________________
Supervisor : ________________

<CUT>)");
    std::string got = ComposeSessionCloseSlip(row.request, kStore, FixedPrintTime());
    EXPECT_EQ(got, want) << row.name << "\n--- got ---\n"
                         << Visible(got) << "\n--- want ---\n"
                         << Visible(want);
  }
}

// FormatDenoms returns the printed lines. Blank text, null or an empty object gives "(Tidak
// diisi)". Text that is not an object of whole-number counts gives "(Format tidak valid)".
TEST(ShiftSlipTest, FormatDenomsListsUsedDenominationsLargestFirst) {
  struct Case {
    std::string name;
    std::string denoms;
    std::vector<std::string> lines;
  };
  // Each key is read as a number, and its count is taken from the key written as the plain number.
  // {"+500": 2, "0100": 1} lists nothing because neither "500" nor "100" is present, and the three
  // spellings of 500 give a single line with the count 3. Negative denominations sort after the
  // positive ones. The product 9223372036854775807 x 2 exceeds the signed 64-bit range and is
  // still printed digit for digit.
  const std::vector<Case> cases = {
      {"counts in any key order",
       R"({"1000": 3, "100000": 2, "50000": 0})",
       {"Rp 100000 x 2 = 200000", "Rp 1000 x 3 = 3000"}},
      {"only white space", " \t\n ", {"(Tidak diisi)"}},
      {"JSON null", "null", {"(Tidak diisi)"}},
      {"empty object", "{}", {"(Tidak diisi)"}},
      {"an array is not a count", "[1, 2]", {"(Format tidak valid)"}},
      {"a count written as text", R"({"1000": "2"})", {"(Format tidak valid)"}},
      {"a count with an exponent", R"({"1000": 1e2})", {"(Format tidak valid)"}},
      {"a count beyond 64 bits", R"({"1000": 18446744073709551616})", {"(Format tidak valid)"}},
      {"a null count is zero", R"({"1000": null, "500": 1})", {"Rp 500 x 1 = 500"}},
      {"negative counts are not listed", R"({"1000": -2, "500": 1})", {"Rp 500 x 1 = 500"}},
      {"a count is looked up under the plain number",
       R"({"+500": 2, "0100": 1})",
       {"(Tidak diisi)"}},
      {"one value written twice is listed once",
       R"({"0500": 2, "500": 3, "+500": 4})",
       {"Rp 500 x 3 = 1500"}},
      {"negative denominations sort below zero",
       R"({"-100": 1, "200": 1})",
       {"Rp 200 x 1 = 200", "Rp -100 x 1 = -100"}},
      {"keys beyond 64 bits are skipped",
       R"({"99999999999999999999": 1, "100": 1})",
       {"Rp 100 x 1 = 100"}},
      {"a product beyond 64 bits is printed exactly",
       R"({"9223372036854775807": 2})",
       {"Rp 9223372036854775807 x 2 = 18446744073709551614"}},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(FormatDenoms(row.denoms), row.lines) << row.name;
  }
}

// The test slip prints only the store name under its title, and keeps the line blank when the name
// is empty.
TEST(TestSlipTest, ComposesTheExactBytes) {
  struct Case {
    std::string name;
    PrintHeader header;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"store name only, never address or phone", kStore,
       R"(<INIT><CENTRE>TEST PRINT BERHASIL
Toko Maju
<DASH31>
Jika Anda melihat struk ini,
berarti printer sudah terhubung.
<DASH31>
05/03/2025 14:07:09



<CUT>)"},
      {"empty store name is a blank line", PrintHeader{"", "Jl. Mawar No. 5", "0812"},
       R"(<INIT><CENTRE>TEST PRINT BERHASIL

<DASH31>
Jika Anda melihat struk ini,
berarti printer sudah terhubung.
<DASH31>
05/03/2025 14:07:09



<CUT>)"},
  };
  for (const Case& row : cases) {
    std::string got = ComposeTestSlip(row.header, FixedPrintTime());
    std::string want = EscPos(row.expected);
    EXPECT_EQ(got, want) << row.name << "\n--- got ---\n"
                         << Visible(got) << "\n--- want ---\n"
                         << Visible(want);
  }
}

TEST(PrintFormatTest, AmountsHaveNoDecimalsAndRoundHalfToEven) {
  struct Case {
    double value;
    std::string text;
  };
  // -0.5 rounds to minus zero and prints "0", not "-0". 1e21 is written out in full digits without
  // an exponent, and 123456.7 rounds up to 123457.
  const std::vector<Case> cases = {
      {2.5, "2"},           {3.5, "4"},
      {12500.5, "12500"},   {12501.5, "12502"},
      {0.49, "0"},          {-0.5, "0"},
      {-0.0, "0"},          {-1.5, "-2"},
      {-5000, "-5000"},     {1e21, "1000000000000000000000"},
      {123456.7, "123457"},
  };
  for (const Case& row : cases) EXPECT_EQ(FormatAmount(row.value), row.text) << row.value;
}

// Width is counted in code points, so the two-byte "Tèh" gets the same 3 blanks as "Teh", and the
// four-byte character counts once. A byte that is not valid UTF-8 counts as one character.
TEST(PrintFormatTest, PaddingCountsCharactersAndNeverCuts) {
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ASCII right", PadRight("Teh", 6), "Teh   "},
      {"two-byte letters right", PadRight("Tèh", 6), "Tèh   "},
      {"four-byte emoji left", PadLeft("\xF0\x9F\x98\x80", 3), "  \xF0\x9F\x98\x80"},
      {"longer text kept whole", PadRight("Teh Manis", 3), "Teh Manis"},
      {"invalid byte counts as one character", PadLeft("\xFF", 2), " \xFF"},
  };
  for (const Case& row : cases) EXPECT_EQ(row.got, row.want) << row.name;
}

TEST(UnicodeTextTest, TrimsUnicodeSpaceAndComparesIgnoringCase) {
  struct Case {
    std::string name;
    std::string a, b;
    bool equal_fold;
  };
  // EqualFold folds case across scripts, so the Greek final sigma, the letters with marks and the
  // Kelvin sign all match. The dotless i is not folded to i, and a trailing blank makes the
  // strings differ because EqualFold does not trim.
  const std::vector<Case> cases = {
      {"ASCII case", "POS-58 Thermal", "pos-58 thermal", true},
      {"Latin letters with marks", "KASSE-Ü", "kasse-ü", true},
      {"Greek final sigma", "ΚΑΣ", "κας", true},
      {"Kelvin sign folds to k",
       "\xE2\x84\xAA"
       "asir",
       "kasir", true},
      {"Turkic dotless i stays itself", "\xC4\xB1nk", "ink", false},
      {"different lengths", "POS58", "POS58 ", false},
  };
  for (const Case& row : cases) EXPECT_EQ(EqualFold(row.a, row.b), row.equal_fold) << row.name;

  EXPECT_EQ(TrimSpace("\xC2\xA0\t POS58\xE3\x80\x80\n"), "POS58");  // NBSP, ideographic space
  // Text made only of Unicode spaces trims to empty.
  EXPECT_EQ(TrimSpace(" \xC2\xA0 "), "");
  EXPECT_EQ(ToLowerText("EPSON TM-T82 Ü"), "epson tm-t82 ü");
  // Three code points in "Kué" plus the invalid byte, counted as one, make 4.
  EXPECT_EQ(CountCodePoints("Kué\xFF"), 4u);
}

// CodePointPrefixBytes returns how many bytes hold the first n code points, so a prefix cut at
// that length never ends inside a character.
TEST(UnicodeTextTest, PrefixesNeverSplitACharacter) {
  struct Case {
    std::string name;
    std::string text;
    size_t code_points;
    size_t bytes;
  };
  // "éüö-x" asked for 3 code points needs 6 bytes. The four-byte character plus "a" needs 5. "Ké"
  // has only 2 code points, so asking for 3 returns all 3 bytes. Each invalid byte counts as one,
  // and asking for 0 returns 0.
  const std::vector<Case> cases = {
      {"ASCII", "abcdef", 3, 3},
      {"two-byte letters count once", "éüö-x", 3, 6},
      {"four-byte character",
       "\xF0\x9F\x98\x80"
       "ab",
       2, 5},
      {"shorter than asked: all of it", "Ké", 3, 3},
      {"a byte that is not UTF-8 counts as one",
       "\xFF\xFF"
       "ab",
       3, 3},
      {"none", "abc", 0, 0},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(CodePointPrefixBytes(row.text, row.code_points), row.bytes) << row.name;
  }
}

}  // namespace
}  // namespace dagamora
