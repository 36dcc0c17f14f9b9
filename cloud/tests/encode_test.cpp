// The catalogue's directly written JSON against the records' Json encoding:
// the same bytes for every kind of text and amount.
#include <gtest/gtest.h>

#include "cloud/http/edge.h"

namespace dagamora::cloud::http {
namespace {

// One table row: a label printed with any mismatch, the products to encode, and the store's offset
// from UTC in seconds, which is seven hours unless the row sets another.
struct ListCase {
  const char* name;
  std::vector<Product> products;
  int utc_offset = 7 * 3600;
};

// Every field except the barcode, the name, both amounts and the shelf count is fixed, so the rows
// differ only in the values whose encoding they check.
Product Item(std::string barcode, std::string name, Money cost, Money price, int64_t shelf = 3) {
  return Product{42, std::move(barcode), std::move(name), cost, price, shelf,
                 7,  1'734'000'000,      1'734'086'399};
}

TEST(EncodeProductList, SameBytesAsTheRecordEncoding) {
  const ListCase cases[] = {
      {"empty catalogue", {}},
      {"plain products",
       {Item("8991000000017", "Beras Premium 5 kg", 6'700'000, 6'800'000),
        Item("2000000000015", "Teh Celup", 500'000, 600'000, 0)}},
      {"cents and zero amounts",
       {Item("1", "Kopi", 350'050, 350'055), Item("", "Gratis", 0, 0), Item("2", "Sen", 1, 99)}},
      {"large amounts", {Item("3", "Emas", 99'999'999'999'900, 100'000'000'000'000)}},
      {"negative amount", {Item("4", "Koreksi", -50'000, -12'345)}},
      {"quotes, backslash and controls", {Item("5\"", "Kaos \"Polos\" \\ 1\t2\n", 1, 2)}},
      {"unicode", {Item("6", "Kue Lapis — Legit ☕ 日本", 100, 200)}},
      {"invalid UTF-8 is replaced", {Item("7\xff", "Roti \xc3\x28 Manis", 100, 200)}},
      {"negative offset", {Item("8", "Susu", 100, 200)}, -5 * 3600 - 1800},
  };
  for (const ListCase& row : cases) {
    AuthContext ctx;
    ctx.utc_offset = row.utc_offset;
    // The expected text is each product's record encoding gathered into an array and dumped
    // compactly, with invalid UTF-8 replaced rather than throwing; EncodeProductList must match it
    // byte for byte, so the empty catalogue must give the same empty array.
    Json expected = Json::array();
    for (const Product& product : row.products) expected.push_back(EncodeProduct(product, ctx));
    EXPECT_EQ(EncodeProductList(row.products, ctx),
              expected.dump(-1, ' ', false, Json::error_handler_t::replace))
        << row.name;
  }
}

}  // namespace
}  // namespace dagamora::cloud::http
