// The catalogue, settings, setup and sales figures on both engines, and the
// store-local time helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloud/models/money.h"
#include "cloud/import/ean13.h"
#include "cloud/services/local_time.h"
#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::StoreTest;

// Every test starts with a fresh store, toko-a, with its administrator and one cashier.
class CatalogueTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in the base SetUp (for example no database) stops here, so no store is made
    // on a broken fixture.
    if (HasFatalFailure()) return;
    admin_ = NewStore("toko-a");
    cashier_ = NewCashier(admin_, "kasir1");
  }

  // Each mutation is rendered as "TYPE FROM>TO QUANTITY". Tests read index 0 as the movement just
  // written.
  std::vector<std::string> Moves() {
    std::vector<std::string> out;
    Result<std::vector<StockMutation>> moves = reports->StockMutations(admin_);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; a failed report yields an empty list.
    EXPECT_TRUE(moves.ok());
    if (!moves.ok()) return out;
    for (const StockMutation& m : *moves) {
      out.push_back(m.type + " " + m.from_location + ">" + m.to_location + " " +
                    std::to_string(m.quantity));
    }
    return out;
  }

  AuthContext admin_, cashier_;
};

// StockChanges turns before and after shelf and warehouse counts into ADJUSTMENT movements with
// positive quantities, with SYSTEM as the outside source or sink. For "move and a loss", the shelf
// goes 0 to 4 and the warehouse 10 to 0: four units move GUDANG>RAK and the other six leave
// GUDANG>SYSTEM.
TEST(StockChangesTest, QuantitiesArePositiveAndPlacesGiveTheDirection) {
  struct Case {
    const char* name;
    int64_t shelf_before, warehouse_before, shelf_after, warehouse_after;
    std::vector<std::string> expected;
  } cases[] = {
      {"no change", 5, 5, 5, 5, {}},
      {"warehouse to shelf", 2, 10, 7, 5, {"GUDANG>RAK 5"}},
      {"shelf to warehouse", 7, 5, 2, 10, {"RAK>GUDANG 5"}},
      {"shelf corrected down", 10, 0, 4, 0, {"RAK>SYSTEM 6"}},
      {"warehouse restocked", 0, 0, 0, 24, {"SYSTEM>GUDANG 24"}},
      {"move and a surplus", 0, 10, 15, 0, {"GUDANG>RAK 10", "SYSTEM>RAK 5"}},
      {"move and a loss", 0, 10, 4, 0, {"GUDANG>RAK 4", "GUDANG>SYSTEM 6"}},
      {"both down", 5, 5, 0, 0, {"RAK>SYSTEM 5", "GUDANG>SYSTEM 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const StockMutation& m :
         StockChanges(c.shelf_before, c.warehouse_before, c.shelf_after, c.warehouse_after)) {
      EXPECT_EQ(m.type, "ADJUSTMENT");
      got.push_back(m.from_location + ">" + m.to_location + " " + std::to_string(m.quantity));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_P(CatalogueTest, CreateUpdateAndDeleteWriteMovementsAndKeepSoldProducts) {
  // ProductInput is {barcode, name, cost, price, shelf, warehouse}, with money in hundredths of a
  // rupiah, so 1500000 is 15000.00. Creating with stock writes one SYSTEM adjustment per place
  // holding stock.
  Result<Product> sugar = products->Create(admin_, {"899001", "Gula", 1200000, 1500000, 10, 20});
  ASSERT_TRUE(sugar.ok()) << sugar.status().message();
  EXPECT_EQ(Moves(),
            (std::vector<std::string>{"ADJUSTMENT SYSTEM>GUDANG 20", "ADJUSTMENT SYSTEM>RAK 10"}));
  Advance(1);
  // The shelf goes 10 to 15 and the warehouse 20 to 15, which is one five-unit GUDANG>RAK movement
  // instead of two corrections.
  Result<Product> moved =
      products->Update(admin_, sugar->id, {"899001", "Gula Pasir", 1200000, 1500000, 15, 15});
  ASSERT_TRUE(moved.ok()) << moved.status().message();
  EXPECT_EQ(Moves()[0], "ADJUSTMENT GUDANG>RAK 5");

  // A barcode already used in the store gives a conflict, both when creating a product and when
  // another product is updated onto it.
  EXPECT_EQ(products->Create(admin_, {"899001", "Lain", 0, 0, 0, 0}).status().code(),
            StatusCode::kConflict);
  Result<Product> other = products->Create(admin_, {"899002", "Lain", 0, 0, 0, 0});
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(products->Update(admin_, other->id, {"899001", "Lain", 0, 0, 0, 0}).status().code(),
            StatusCode::kConflict);

  // Sold: hidden from the catalogue but kept for the reports.
  AddCapital(admin_, 1000000);
  OpenShift(cashier_, 1000000);
  ASSERT_TRUE(orders->Create(cashier_, CashSale({{sugar->id, 1, 1500000}})).ok());
  // The sold product is hidden while the unsold one is removed. The row count of 1 below shows
  // that only the sold product's row stays.
  ASSERT_TRUE(products->Delete(admin_, sugar->id).ok());
  ASSERT_TRUE(products->Delete(admin_, other->id).ok());
  EXPECT_TRUE(products->List(admin_)->empty());
  // A hidden product counts as gone, so deleting it again gives kNotFound.
  EXPECT_EQ(products->Delete(admin_, sugar->id).code(), StatusCode::kNotFound);
  // Reports show the product's latest name, "Gula Pasir", which was set by the update.
  EXPECT_EQ(reports->Orders(admin_)->at(0).items.at(0).product_name, "Gula Pasir");
  EXPECT_EQ(reports->StockMutations(admin_)->at(0).product_name, "Gula Pasir");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM products WHERE tenant_id = $1", admin_.tenant_id), 1);
  // The hidden product's barcode can be used again.
  EXPECT_TRUE(products->Create(admin_, {"899001", "Gula Baru", 0, 0, 0, 0}).ok());
}

TEST_P(CatalogueTest, InputRulesRolesAndMadeBarcodes) {
  struct Case {
    const char* name;
    ProductInput input;
  } invalid[] = {
      {"no name", {"1", "", 0, 0, 0, 0}},
      {"negative cost", {"1", "A", -1, 0, 0, 0}},
      {"negative price", {"1", "A", 0, -1, 0, 0}},
      {"negative shelf", {"1", "A", 0, 0, -1, 0}},
      {"negative warehouse", {"1", "A", 0, 0, 0, -1}},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(products->Create(admin_, c.input).status().code(), StatusCode::kInvalid);
  }
  EXPECT_EQ(products->Create(cashier_, {"1", "A", 0, 0, 0, 0}).status().code(),
            StatusCode::kForbidden);
  // An empty barcode makes the store generate a 13-digit one starting with '2' and carrying a
  // valid EAN-13 check digit.
  Result<Product> made = products->Create(admin_, {"", "Tanpa Barcode", 0, 100, 0, 0});
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(made->barcode.size(), 13u);
  EXPECT_EQ(made->barcode[0], '2');
  EXPECT_TRUE(IsValidEan13(made->barcode)) << made->barcode;
  EXPECT_EQ(Ean13CheckDigit("400638133393"), '1');  // a published EAN-13: 4006381333931
  EXPECT_TRUE(products->List(cashier_).ok());
}

TEST_P(CatalogueTest, StockMovesAreRelativeCheckedAndRecorded) {
  using D = StockDirection;
  struct Case {
    const char* name;
    D direction;
    int64_t quantity;
    StatusCode code;
    int64_t shelf_after, warehouse_after;
    const char* movement;  // "" when none is written
  } cases[] = {
      {"warehouse to shelf, the whole stock", D::kWarehouseToShelf, 10, StatusCode::kOk, 15, 0,
       "MUTATION GUDANG>RAK 10"},
      {"warehouse short by one", D::kWarehouseToShelf, 11, StatusCode::kConflict, 5, 10, ""},
      {"shelf to warehouse, the whole shelf", D::kShelfToWarehouse, 5, StatusCode::kOk, 0, 15,
       "MUTATION RAK>GUDANG 5"},
      {"shelf short", D::kShelfToWarehouse, 6, StatusCode::kConflict, 5, 10, ""},
      {"from the supplier, no check", D::kSupplierToWarehouse, 1000, StatusCode::kOk, 5, 1010,
       "PURCHASE SUPPLIER>GUDANG 1000"},
      {"zero", D::kWarehouseToShelf, 0, StatusCode::kInvalid, 5, 10, ""},
      {"negative", D::kSupplierToWarehouse, -3, StatusCode::kInvalid, 5, 10, ""},
  };
  // Every case gets its own product with barcode "77n", shelf 5 and warehouse 10, so the expected
  // counts start from the same point.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Product> made = products->Create(
        admin_, {"77" + std::to_string(++n), "Produk " + std::to_string(n), 0, 100, 5, 10});
    ASSERT_TRUE(made.ok());
    size_t moves_before = Moves().size();
    Result<Product> moved = products->MoveStock(admin_, made->id, c.direction, c.quantity);
    EXPECT_EQ(moved.status().code(), c.code) << moved.status().message();
    Product now;
    Result<std::vector<Product>> listed = products->List(admin_);
    ASSERT_TRUE(listed.ok());
    for (const Product& p : *listed) {
      if (p.id == made->id) now = p;
    }
    EXPECT_EQ(now.shelf_stock, c.shelf_after);
    EXPECT_EQ(now.warehouse_stock, c.warehouse_after);
    if (moved.ok()) EXPECT_EQ(moved->shelf_stock, c.shelf_after);
    std::vector<std::string> moves = Moves();
    // An empty movement string means the move must not write a record; a non-empty one must be the
    // newest record.
    if (*c.movement) {
      ASSERT_EQ(moves.size(), moves_before + 1);
      EXPECT_EQ(moves[0], c.movement);
    } else {
      EXPECT_EQ(moves.size(), moves_before);
    }
  }
  Result<Product> short_move =
      products->MoveStock(admin_, products->List(admin_)->at(0).id, D::kWarehouseToShelf, 999);
  // Moving 999 from the warehouse fails with this exact message for a shortfall.
  EXPECT_EQ(short_move.status().message(), "Stok gudang tidak mencukupi!");

  // Another store's product, and a cashier, are refused; nothing moves.
  AuthContext other = NewStore("toko-b");
  Product theirs = NewProduct(other, "Milik B", 100, 5);
  // Another store's product is reported as not found rather than forbidden, and its stock stays
  // untouched.
  EXPECT_EQ(products->MoveStock(admin_, theirs.id, D::kSupplierToWarehouse, 1).status().code(),
            StatusCode::kNotFound);
  EXPECT_EQ(
      products->MoveStock(cashier_, products->List(admin_)->at(0).id, D::kSupplierToWarehouse, 1)
          .status()
          .code(),
      StatusCode::kForbidden);
  EXPECT_EQ(products->List(other)->at(0).warehouse_stock, theirs.warehouse_stock);
}

TEST_P(CatalogueTest, AnEditOfARecordChangedSinceIsRefused) {
  // Update can take a version (updated_at) as read by the page. A mismatch is refused with
  // kStaleProduct, so a change made since the read is not overwritten.
  Product tea = NewProduct(admin_, "Teh", 100000, 10);
  ProductInput edit{tea.barcode, "Teh Manis", 0, 100000, 10, 0};
  // A sale in the same second still changes the version the page holds.
  AddCapital(admin_, 1000000);
  OpenShift(cashier_, 1000000);
  // The version is read before the sale, and the clock does not move, so the sale must change the
  // version even within the same second.
  Result<Product> loaded = products->List(admin_)->at(0);
  ASSERT_TRUE(orders->Create(cashier_, CashSale({{tea.id, 3, 100000}})).ok());
  Result<Product> stale = products->Update(admin_, tea.id, edit, loaded->updated_at);
  EXPECT_EQ(stale.status().code(), StatusCode::kConflict);
  EXPECT_EQ(stale.status().message(), kStaleProduct);
  // The sale of three stands: shelf 10 - 3 = 7, and the name edit was not applied.
  EXPECT_EQ(products->List(admin_)->at(0).shelf_stock, 7);  // the sale stands
  EXPECT_EQ(products->List(admin_)->at(0).name, "Teh");

  // The same with a stock move and with another edit, all within one second.
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "after a stock move" : "after another edit");
    Product seen = products->List(admin_)->at(0);
    if (step == 0) {
      ASSERT_TRUE(
          products->MoveStock(admin_, tea.id, StockDirection::kSupplierToWarehouse, 4).ok());
    } else {
      ASSERT_TRUE(
          products->Update(admin_, tea.id, {tea.barcode, "Teh", 0, 100000, 7, 4}, seen.updated_at)
              .ok());
    }
    EXPECT_EQ(products->Update(admin_, tea.id, edit, seen.updated_at).status().code(),
              StatusCode::kConflict);
  }
  Product fresh = products->List(admin_)->at(0);
  // Warehouse 4 is the supplier move from step 0, kept by step 1's update, which also set 4.
  EXPECT_EQ(fresh.warehouse_stock, 4);
  Result<Product> saved = products->Update(admin_, tea.id, edit, fresh.updated_at);
  ASSERT_TRUE(saved.ok()) << saved.status().message();
  // A successful save gives the record a newer version than the one the caller held.
  EXPECT_GT(saved->updated_at, fresh.updated_at);
  EXPECT_EQ(products->List(admin_)->at(0).name, "Teh Manis");
  // Without a version the edit replaces the record, as before.
  EXPECT_TRUE(products->Update(admin_, tea.id, edit).ok());
}

// Six clients make 12 calls each: three move warehouse to shelf, one moves shelf back and two
// sell. Conflicts (stock short at that moment) are allowed; any other error fails the test.
// Starting from warehouse 30 and shelf 0, the final counts must equal the successful operations
// exactly, with one record per success.
TEST_P(CatalogueTest, ConcurrentMovesAndSalesNeverGoNegativeAndKeepEveryChange) {
  AddCapital(admin_, 100000000);
  OpenShift(cashier_, 1000000);
  constexpr int64_t kWarehouse = 30;
  Product rice = NewProduct(admin_, "Beras", 100000, 0);
  ASSERT_TRUE(
      products->MoveStock(admin_, rice.id, StockDirection::kSupplierToWarehouse, kWarehouse).ok());
  std::atomic<int> moved{0}, back{0}, sold{0}, failed{0};
  // Counts a success in `done`. A conflict is tolerated without counting, and anything else is a
  // failure.
  auto count = [&](const Status& status, std::atomic<int>& done) {
    if (status.ok()) {
      ++done;
    } else if (status.code() != StatusCode::kConflict) {
      ++failed;
      ADD_FAILURE() << status.message();
    }
  };
  std::vector<std::thread> clients;
  for (int c = 0; c < 6; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < 12; ++i) {
        if (c < 3) {
          count(products->MoveStock(admin_, rice.id, StockDirection::kWarehouseToShelf, 1).status(),
                moved);
        } else if (c == 3) {
          count(products->MoveStock(admin_, rice.id, StockDirection::kShelfToWarehouse, 1).status(),
                back);
        } else {
          count(orders->Create(cashier_, CashSale({{rice.id, 1, 100000}})).status(), sold);
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(failed.load(), 0);
  Product after = products->List(admin_)->at(0);
  EXPECT_GE(after.shelf_stock, 0);
  EXPECT_GE(after.warehouse_stock, 0);
  EXPECT_EQ(after.warehouse_stock, kWarehouse - moved.load() + back.load());
  EXPECT_EQ(after.shelf_stock, moved.load() - back.load() - sold.load());
  int64_t t = admin_.tenant_id;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM stock_mutations WHERE tenant_id = $1 AND "
                  "type = 'MUTATION' AND from_location = 'GUDANG'",
                  t),
            moved.load());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM stock_mutations WHERE tenant_id = $1 AND "
                  "type = 'MUTATION' AND from_location = 'RAK'",
                  t),
            back.load());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM stock_mutations WHERE tenant_id = $1 AND type = 'SALE'", t),
            sold.load());
}

// The cashier's first Get already returns defaults, and the default store name is "Toko " followed
// by the slug.
TEST_P(CatalogueTest, SettingsDefaultSaveByRoleAndSetup) {
  Result<std::optional<Settings>> first = settings->Get(cashier_);
  ASSERT_TRUE(first.ok() && *first) << first.status().message();
  const Settings& d = **first;
  EXPECT_EQ(d.tax_rate_hundredths, 0);
  EXPECT_EQ(d.tax_type, "exclusive");
  EXPECT_EQ(d.refresh_interval_sec, 30);
  EXPECT_TRUE(d.print_session_slip);
  EXPECT_TRUE(d.cash_drawer_enabled);
  EXPECT_EQ(d.bridge_port, 12348);
  EXPECT_EQ(d.allowed_origins, "*");
  EXPECT_EQ(d.decimal_digits, 0);
  EXPECT_EQ(d.store_name, "Toko toko-a");

  FieldErrors errors;
  // Each field holds an invalid value. The failed save reports one error per field, keyed by field
  // name, and stores nothing.
  Result<Settings> bad = settings->Save(admin_,
                                        {{"tax_rate", "101"},
                                         {"tax_type", "x"},
                                         {"decimal_digits", "3"},
                                         {"bridge_port", "0"},
                                         {"cash_drawer_enabled", "ya"},
                                         {"store_name", ""},
                                         {"refresh_interval_sec", "1.5"}},
                                        &errors);
  EXPECT_EQ(bad.status().code(), StatusCode::kInvalid);
  for (const char* field : {"tax_rate", "tax_type", "decimal_digits", "bridge_port",
                            "cash_drawer_enabled", "store_name", "refresh_interval_sec"}) {
    EXPECT_EQ(errors.count(field), 1u) << field;
  }
  EXPECT_EQ(settings->Get(admin_)->value().tax_type, "exclusive");  // nothing stored

  // Tax "11.5" is stored as 1150 hundredths. The "id" and "tenant_id" keys are included, and the
  // save still succeeds.
  Result<Settings> saved = settings->Save(admin_,
                                          {{"store_name", "Toko Baru"},
                                           {"store_address", "Jl. Melati 2"},
                                           {"tax_rate", "11.5"},
                                           {"tax_type", "inclusive"},
                                           {"cash_drawer_enabled", "0"},
                                           {"receipt_text", "Terima kasih"},
                                           {"id", "99"},
                                           {"tenant_id", "7"}},
                                          &errors);
  ASSERT_TRUE(saved.ok()) << saved.status().message();
  EXPECT_EQ(saved->tax_rate_hundredths, 1150);
  Result<std::optional<Tenant>> tenant = accounts->TenantInfo(admin_);
  // The store name and receipt text saved through settings are read back from the tenant record.
  EXPECT_EQ((*tenant)->name, "Toko Baru");  // one place for the store's identity
  EXPECT_EQ((*tenant)->receipt_text, "Terima kasih");

  // A cashier's save changes only the bridge token.
  ASSERT_TRUE(
      settings
          ->Save(cashier_,
                 {{"bridge_token", "tok-123"}, {"tax_rate", "50"}, {"store_name", "Dibajak"}},
                 &errors)
          .ok());
  // Of the cashier's save only the bridge token took effect; the tax rate and store name kept the
  // administrator's values.
  Result<std::optional<Settings>> now = settings->Get(admin_);
  EXPECT_EQ((*now)->bridge_token, "tok-123");
  EXPECT_EQ((*now)->tax_rate_hundredths, 1150);
  EXPECT_EQ((*now)->store_name, "Toko Baru");
  EXPECT_FALSE((*now)->cash_drawer_enabled);

  // Until setup, the administrator's figures ask for it; the cashier's work.
  EXPECT_EQ(stats->Get(admin_, std::nullopt, std::nullopt).status().code(),
            StatusCode::kNeedsSetup);
  // Until setup the administrator's sales figures give kNeedsSetup, while the cashier's do not.
  EXPECT_TRUE(stats->Get(cashier_, std::nullopt, std::nullopt).ok());
  EXPECT_EQ(settings->Setup(cashier_, {"X", "", "", 0}).code(), StatusCode::kForbidden);
  // Setup's fourth field is the tax rate in hundredths; 10001 is above 100 percent, so it is
  // refused. A value of 1000 is stored as given.
  EXPECT_EQ(settings->Setup(admin_, {"X", "", "", 10001}).code(), StatusCode::kInvalid);
  ASSERT_TRUE(settings->Setup(admin_, {"Toko Setup", "Jl. A", "0812", 1000}).ok());
  EXPECT_TRUE(stats->Get(admin_, std::nullopt, std::nullopt).ok());
  EXPECT_EQ(settings->Get(admin_)->value().tax_rate_hundredths, 1000);
  EXPECT_EQ(settings->Get(admin_)->value().store_phone, "0812");
}

// With a 25200 s offset, the local day around `now_` runs from 1738256400 to 1738342800 and the
// month from 1735664400 to 1738342800. The sales at 1738342799 and 1738317600 fall in the day,
// giving 200000. The sale at 1738195200 is still in the month, giving 300000 together. The sale at
// 1738342800 falls in neither, yet all four count toward cash_count.
TEST_P(CatalogueTest, TodayAndThisMonthFollowTheStoresDay) {
  ASSERT_TRUE(settings->Setup(admin_, {"Toko", "", "", 0}).ok());
  Product tea = NewProduct(admin_, "Teh", 100000, 100);
  AddCapital(admin_, 1000000);
  OpenShift(cashier_, 1000000);
  auto sell_at = [&](int64_t when) {
    // Setting now_ directly places each sale at an exact instant instead of advancing the clock.
    now_ = when;
    ASSERT_TRUE(orders->Create(cashier_, CashSale({{tea.id, 1, 100000}})).ok());
  };
  // 2025-01-31 17:00 UTC is 2025-02-01 00:00 in Jakarta: tomorrow, next month.
  sell_at(1738342800);
  sell_at(1738342799);  // 23:59:59 on 31 January, Jakarta
  sell_at(1738195200);  // 30 January
  sell_at(1738317600);  // 31 January, 17:00 Jakarta
  now_ = 1738317600 + 3600;
  Result<SalesStats> figures = stats->Get(admin_, cashier_.user_id, std::nullopt);
  ASSERT_TRUE(figures.ok()) << figures.status().message();
  EXPECT_EQ(figures->sales, 200000);
  EXPECT_EQ(figures->monthly_sales, 300000);
  EXPECT_EQ(figures->cash_count, 4);
}

TEST(LocalTimeTest, FixedOffsetsOfIndonesiasZones) {
  EXPECT_EQ(ZoneOffset("Asia/Jakarta"), 7 * 3600);
  EXPECT_EQ(ZoneOffset("Asia/Makassar"), 8 * 3600);
  EXPECT_EQ(ZoneOffset("Asia/Jayapura"), 9 * 3600);
  EXPECT_EQ(ZoneOffset("Europe/Berlin"), std::nullopt);
  EXPECT_EQ(FormatLocal(1738342799, 7 * 3600), "2025-01-31T23:59:59+07:00");
  EXPECT_EQ(FormatLocal(1738342799, 9 * 3600), "2025-02-01T01:59:59+09:00");
  EXPECT_EQ(FormatLocalPlain(1738342799, 7 * 3600), "2025-01-31 23:59:59");
  // The day start is floor((t + offset) / 86400) * 86400 - offset. Here 1738342799 + 25200 =
  // 1738367999, whose floor over 86400 is 20119 days, or 1738281600; minus 25200 gives 1738256400.
  EXPECT_EQ(LocalDayStart(1738342799, 7 * 3600), 1738256400);
  EXPECT_EQ(LocalMonthStart(1738342799, 7 * 3600), 1735664400);      // 2025-01-01 00:00 +07
  EXPECT_EQ(LocalNextMonthStart(1738342799, 7 * 3600), 1738342800);  // 2025-02-01 00:00 +07
  EXPECT_EQ(LocalNextMonthStart(1733011200, 7 * 3600), 1735664400);  // December rolls over
  struct Case {
    const char* text;
    std::optional<int64_t> epoch;
  } parsed[] = {
      {"2025-01-31T23:59:59+07:00", 1738342799},
      {"2025-02-01T01:59:59+09:00", 1738342799},
      {"2025-01-31T16:59:59Z", 1738342799},
      {"2025-01-31T16:59:59+00:00", 1738342799},
      {"2025-01-31T12:29:59-04:30", 1738342799},
      {"2025-02-29T00:00:00+07:00", std::nullopt},  // no such day
      {"2025-01-31T24:00:00+07:00", std::nullopt},
      {"2025-01-31 23:59:59", std::nullopt},
      {"2025-01-31T23:59:59.5+07:00", 1738342799},  // a fraction is dropped
      {"2025-01-31T16:59:59.123Z", 1738342799},      // a browser's toISOString()
      {"2025-01-31T16:59:59.Z", std::nullopt},
      {"2025-01-31T16:59:59.1234567890Z", std::nullopt},
      {"2025-01-31T16:59:59.12aZ", std::nullopt},
      {"2025-01-31T23:59:59+0700", std::nullopt},
      {"", std::nullopt},
  };
  // A fraction of seconds needs at least one digit, all of them digits, and is dropped. Ten digits
  // are refused, and the offset must be "Z" or contain a colon.
  for (const Case& c : parsed) EXPECT_EQ(ParseLocal(c.text), c.epoch) << c.text;
  // Formatting then parsing must give back the same instant for each epoch and offset.
  for (int64_t epoch : {int64_t{0}, int64_t{1738342799}, int64_t{4102444800}})
    for (int offset : {7 * 3600, 9 * 3600})
      EXPECT_EQ(ParseLocal(FormatLocal(epoch, offset)), epoch);
  // A comma works as the decimal separator, at most two decimals are allowed, and negative values
  // are refused.
  EXPECT_EQ(ParseHundredths("11.5"), 1150);
  EXPECT_EQ(ParseHundredths("11,25"), 1125);
  EXPECT_EQ(ParseHundredths("7"), 700);
  EXPECT_EQ(ParseHundredths("1.234"), std::nullopt);
  EXPECT_EQ(ParseHundredths("abc"), std::nullopt);
  EXPECT_EQ(ParseHundredths("-1"), std::nullopt);
}

INSTANTIATE_ON_BOTH_ENGINES(CatalogueTest);

}  // namespace
}  // namespace dagamora::cloud

namespace dagamora::cloud {
namespace {

// Rupiah amounts become hundredths by multiplying by 100 and rounding, so 12500.5 gives 1250050.
// NaN and amounts as large as 1e14 rupiah are refused, and counts must be whole numbers.
TEST(MoneyTest, RupiahAndCountsAtTheJsonEdge) {
  EXPECT_EQ(MoneyFromRupiah(12500.5), 1250050);
  EXPECT_EQ(MoneyFromRupiah(0.1 + 0.2), 30);  // binary noise rounds away
  EXPECT_EQ(MoneyFromRupiah(-3500), -350000);
  EXPECT_EQ(MoneyFromRupiah(1e14), std::nullopt);
  EXPECT_EQ(MoneyFromRupiah(std::nan("")), std::nullopt);
  EXPECT_EQ(MoneyToRupiah(1250050), 12500.5);
  EXPECT_EQ(WholeFromNumber(3), 3);
  EXPECT_EQ(WholeFromNumber(1.5), std::nullopt);
  EXPECT_EQ(WholeFromNumber(1e300), std::nullopt);
}

}  // namespace
}  // namespace dagamora::cloud
