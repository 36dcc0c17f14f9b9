// POST /products/import over real HTTP on both engines: what a file stores,
// what it refuses, and that a repeated send (also at the same moment) stores
// the products once.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cloud/import/ean13.h"
#include "cloud/tests/support/http_fixture.h"

namespace dagamora::cloud::testing {
namespace {

using Json = nlohmann::json;

// Helpers that send an upload the way a browser form would and read the products back.
class ImportTest : public HttpTest {
 protected:
  // Builds the multipart body by hand with boundary b0undary and one part named file. The file
  // bytes are inserted as they are, so binary workbooks pass through unchanged.
  Reply Import(const std::string& file, const std::string& token, const std::string& key = "",
               const std::string& name = "produk.csv") {
    std::string body = "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                       name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file +
                       "\r\n--b0undary--\r\n";
    std::string headers = "Content-Type: multipart/form-data; boundary=b0undary\r\n";
    // An empty key sends no Idempotency-Key header at all.
    if (!key.empty()) headers += "Idempotency-Key: " + key + "\r\n";
    return Send(server_->port(), "POST", "/api/products/import", body, token, headers);
  }
  Json Products(const std::string& token) {
    return Call("GET", "/products", nullptr, token).json();
  }
  // Returns the first product with that name as a pointer into products, valid only while that
  // Json lives.
  static const Json* ByName(const Json& products, const std::string& name) {
    for (const Json& p : products)
      if (p["name"] == name) return &p;
    return nullptr;
  }
};

// Semicolons, money texts, a scientific-notation barcode, an empty barcode,
// a row without a name, a refused row, a formula kept as text, and a known
// barcode (the ready store's "Teh Botol": shelf 10, warehouse 5) updated.
TEST_P(ImportTest, StoresNewAndKnownProductsInOneGo) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  const std::string file =
      "\xEF\xBB\xBF"
      "barcode;nama_barang;harga_beli_modal;harga_jual;stok_rak;stok_gudang\n"
      "8991234567890;Teh Botol Sosro;Rp 3.100;Rp 4.000;50;2\n"
      "8.99E+12;Kopi Kapal Api;Rp 1.500;2000;12;0\n"
      ";Gula Pasir 1kg;14000;16.500;5;\n"
      ";;1000;2000;1;1\n"
      "8990000000007;Sabun;abc;2000;1;1\n"
      "8990000000014;=HYPERLINK(\"x\");1000;2000;0;0\n";
  Reply reply = Import(file, admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json answer = reply.json();
  // Imported 4 is created 3 (Kopi, Gula, the formula name) plus updated 1 (Teh Botol). Row 5 has
  // no name and is skipped. Row 6's cost "abc" is refused.
  EXPECT_EQ(answer["imported"], 4);
  EXPECT_EQ(answer["created"], 3);
  EXPECT_EQ(answer["updated"], 1);
  EXPECT_EQ(answer["skipped"], 1);
  ASSERT_EQ(answer["errors"].size(), 1u);
  EXPECT_EQ(answer["errors"][0]["row"], 6);
  EXPECT_NE(answer["errors"][0]["reason"].get<std::string>().find("harga_beli_modal"),
            std::string::npos);

  Json products = Products(admin);
  ASSERT_EQ(products.size(), 4u);
  const Json* tea = ByName(products, "Teh Botol Sosro");
  ASSERT_NE(tea, nullptr);
  // The known product keeps its id while its name, prices and stocks take the file's values.
  EXPECT_EQ((*tea)["id"], product_id);
  // Reply amounts are whole rupiah numbers, so "Rp 3.100" reads back as 3100.0.
  EXPECT_EQ((*tea)["cost_price"], 3100.0);
  EXPECT_EQ((*tea)["shelf_stock"], 50);
  EXPECT_EQ((*tea)["warehouse_stock"], 2);
  const Json* coffee = ByName(products, "Kopi Kapal Api");
  ASSERT_NE(coffee, nullptr);
  // 8.99E+12 expands to 8990000000000.
  EXPECT_EQ((*coffee)["barcode"], "8990000000000");
  const Json* sugar = ByName(products, "Gula Pasir 1kg");
  ASSERT_NE(sugar, nullptr);
  // An empty barcode gets a generated EAN-13 that starts with 2.
  std::string made = (*sugar)["barcode"];
  EXPECT_TRUE(IsValidEan13(made) && made[0] == '2') << made;
  EXPECT_EQ((*sugar)["selling_price"], 16500.0);
  EXPECT_NE(ByName(products, "=HYPERLINK(\"x\")"), nullptr);

  // The known product's stock change: 40 received on the shelf, 3 written
  // off the warehouse; the new ones' opening stock as purchases.
  std::multiset<std::string> moves;
  // Only mutations with the reference "Import Excel" belong to this upload.
  for (const Json& m : Call("GET", "/stock-mutations", nullptr, admin).json()) {
    if (m["reference"] != "Import Excel") continue;
    moves.insert(m["product"]["name"].get<std::string>() + " " + m["type"].get<std::string>() +
                 " " + m["from_location"].get<std::string>() + ">" +
                 m["to_location"].get<std::string>() + " " +
                 std::to_string(m["quantity"].get<int>()));
  }
  // Shelf 10 to 50 gives 40 in and warehouse 5 to 2 gives 3 out. The new products' zero stocks
  // produce no move, so Kopi's warehouse, Gula's empty warehouse and the formula product add
  // nothing. A multiset ignores order but counts repeats.
  EXPECT_EQ(moves, (std::multiset<std::string>{
                       "Teh Botol Sosro PURCHASE SUPPLIER>RAK 40",
                       "Teh Botol Sosro ADJUSTMENT GUDANG>SYSTEM 3",
                       "Kopi Kapal Api PURCHASE SUPPLIER>RAK 12",
                       "Gula Pasir 1kg PURCHASE SUPPLIER>RAK 5",
                   }));
}

TEST_P(ImportTest, RepeatedKeyStoresOnceEvenAtTheSameMoment) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  const std::string file =
      "nama_barang,harga_beli_modal,harga_jual\nRoti,1000,1500\nSusu,5000,6500\n";
  Reply first = Import(file, admin, "import-1");
  ASSERT_EQ(first.status, 200) << first.body;
  // The second send with the same key must replay the first answer exactly.
  Reply again = Import(file, admin, "import-1");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json(), first.json());
  EXPECT_EQ(Products(admin).size(), 3u);  // Teh Botol + 2, barcodes made once
  // Reusing a key with a different file is refused with 422.
  EXPECT_EQ(Import(file + "Keju,1,2\n", admin, "import-1").status, 422);

  // Four threads send at once under a fresh key. Each writes only its own slot in replies, and all
  // are joined before the replies are read.
  std::vector<std::thread> senders;
  std::vector<Reply> replies(4);
  for (size_t i = 0; i < replies.size(); ++i) {
    senders.emplace_back([&, i] { replies[i] = Import(file, admin, "import-2"); });
  }
  for (std::thread& t : senders) t.join();
  for (const Reply& r : replies) {
    EXPECT_EQ(r.status, 200) << r.body;
    // Every reply reports created 2, so all four share one stored outcome.
    EXPECT_EQ(r.json()["created"], 2) << r.body;
  }
  // Five is 3 plus Roti and Susu again: rows without a barcode create new products under a new
  // key.
  EXPECT_EQ(Products(admin).size(), 5u);
}

TEST_P(ImportTest, RefusedFilesStoreNothing) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::string cashier = Cashier(admin, "toko-a");
  const std::string good = "nama_barang,harga_beli_modal,harga_jual\nRoti,1000,1500\n";
  struct Case {
    std::string name;
    std::string file;
    std::string token;
    int status;
    std::string message_part;
  };
  // An empty message_part is found in any message, since find("") returns 0. Those cases check
  // only the status and that a message exists. The corrupt XLSX is named x.csv yet still fails as
  // a broken zip.
  const std::vector<Case> cases = {
      {"cashier", good, cashier, 403, ""},
      {"empty file", "", admin, 422, ""},
      {"corrupt XLSX", std::string("PK\x03\x04", 4) + std::string(200, 'x'), admin, 422, ""},
      {"no name column", "barcode,harga\n1,2\n", admin, 422, "nama_barang"},
      {"only refused rows", "nama_barang,harga_beli_modal,harga_jual\nRoti,abc,1\n", admin, 422,
       "Baris 2"},
      {"only a header", "nama_barang,harga_beli_modal,harga_jual\n", admin, 422, ""},
      {"price formula", "nama_barang,harga_beli_modal,harga_jual\nRoti,=1+1,1\n", admin, 422, ""},
      {"oversize", good + std::string(3 * 1024 * 1024, '\n'), admin, 413, ""},
  };
  for (const Case& row : cases) {
    Reply reply = Import(row.file, row.token, "", "x.csv");
    EXPECT_EQ(reply.status, row.status) << row.name << ": " << reply.body;
    std::string message = reply.json().value("message", "");
    EXPECT_FALSE(message.empty()) << row.name;
    EXPECT_NE(message.find(row.message_part), std::string::npos) << row.name << ": " << message;
  }
  // A body that is not multipart gives 400, while a multipart body without a file part gives 422.
  Reply not_multipart = Call("POST", "/products/import", {{"file", "x"}}, admin);
  EXPECT_EQ(not_multipart.status, 400);
  EXPECT_EQ(PostForm("/products/import", {{"other", std::nullopt, "x"}}, admin).status, 422);
  // Only the ready store's product remains, so no refused upload stored anything.
  EXPECT_EQ(Products(admin).size(), 1u);
}

TEST_P(ImportTest, LegacyXlsWorkbook) {
  int64_t product_id = 0;
  std::string admin = ReadyStore("toko-a", &product_id);
  std::ifstream in(std::string(DAGAMORA_SOURCE_DIR) + "/cloud/tests/fixtures/products.xls",
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  Reply reply = Import(bytes.str(), admin, "", "products.xls");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["imported"], 302);
  EXPECT_EQ(reply.json()["skipped"], 1);
  // 303 is the ready product plus all 302 rows, so none of the fixture's barcodes matched it.
  EXPECT_EQ(Products(admin).size(), 303u);
}

// Runs each TEST_P once on each engine the macro sets up.
INSTANTIATE_ON_BOTH_ENGINES(ImportTest);

}  // namespace
}  // namespace dagamora::cloud::testing
