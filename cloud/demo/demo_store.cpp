#include "cloud/demo/demo_store.h"

#include "backend/common/secret_file.h"
#include "backend/platform/crypto/secure_random.h"

namespace dagamora::cloud {
namespace {

struct DemoProduct {
  const char* barcode;
  const char* name;
  int64_t cost, price, shelf, warehouse;  // rupiah and units
};

constexpr DemoProduct kProducts[] = {
    {"8998866200301", "Air Mineral 600ml", 2500, 3500, 48, 96},
    {"8998866200318", "Air Mineral 1500ml", 4500, 6000, 24, 48},
    {"8992761111113", "Teh Botol Kotak 250ml", 3000, 4000, 36, 72},
    {"8996001600146", "Kopi Sachet Susu", 1200, 1500, 60, 120},
    {"8992696404441", "Susu UHT Coklat 200ml", 4500, 6000, 30, 60},
    {"8998009010231", "Mi Instan Goreng", 2600, 3500, 80, 160},
    {"8998009010248", "Mi Instan Kuah Ayam", 2500, 3300, 80, 160},
    {"8992388101012", "Beras Premium 5kg", 62000, 72000, 10, 20},
    {"8993496110013", "Minyak Goreng 1L", 15500, 18000, 20, 40},
    {"8992628020158", "Gula Pasir 1kg", 14000, 16500, 20, 40},
    {"8999999041238", "Telur Ayam 10 butir", 24000, 28000, 12, 12},
    {"8992775311011", "Roti Tawar", 13000, 16000, 10, 0},
    {"8996001301142", "Biskuit Kelapa", 7000, 9000, 24, 24},
    {"8992760221028", "Keripik Kentang 68g", 8500, 11000, 20, 20},
    {"8998866601234", "Kacang Atom 150g", 8000, 10000, 18, 18},
    {"8999909096004", "Sabun Mandi Batang", 3200, 4500, 30, 30},
    {"8999999502203", "Sampo Sachet", 800, 1000, 100, 100},
    {"8999999195649", "Pasta Gigi 120g", 10500, 13500, 15, 15},
    {"8992727001013", "Sikat Gigi", 6000, 8500, 15, 15},
    {"8999999001232", "Deterjen Bubuk 800g", 19000, 23000, 12, 12},
    {"8998899001018", "Sabun Cuci Piring 800ml", 11000, 14000, 12, 12},
    {"8992959117200", "Tisu Wajah 250 lembar", 12000, 15500, 12, 12},
    {"8992745550018", "Kecap Manis 520ml", 19000, 23500, 12, 12},
    {"8992770031013", "Saus Sambal 340ml", 11500, 14500, 12, 12},
    {"8992753101017", "Garam Beryodium 250g", 2500, 3500, 24, 24},
    {"8998898101014", "Teh Celup 25 kantong", 5500, 7500, 20, 20},
    {"8993175531016", "Minuman Isotonik 500ml", 5500, 7000, 24, 48},
    {"8992753600039", "Wafer Coklat", 1700, 2500, 40, 40},
    {"8999909028234", "Permen Mint", 400, 500, 100, 100},
    {"8997009510116", "Baterai AA isi 2", 9000, 12000, 10, 10},
};

}  // namespace

Status EnsureDemoStore(Services& services, const std::string& data_dir) {
  Result<std::string> admin_password = RandomAlphanumeric(12);
  Result<std::string> cashier_password = RandomAlphanumeric(12);
  if (!admin_password.ok()) return admin_password.status();
  if (!cashier_password.ok()) return cashier_password.status();

  auto sign_in = services.accounts.Register({"Toko Demo", kDemoStoreId, "admin", *admin_password});
  if (sign_in.status().code() == StatusCode::kConflict) return Status::Ok();  // made before
  if (!sign_in.ok()) return sign_in.status();
  auto admin = services.accounts.Authenticate(sign_in->access_token);
  if (!admin.ok()) return admin.status();

  RETURN_IF_ERROR(services.settings.Setup(
      *admin, {"Toko Demo", "Jl. Merdeka No. 1, Jakarta", "021-5550123", 1100}));
  RETURN_IF_ERROR(
      services.vault.Deposit(*admin, 5'000'000 * kHundredths, "Modal awal demo").status());
  RETURN_IF_ERROR(
      services.users.Create(*admin, {"kasir", *cashier_password, kRoleCashier}).status());
  for (const DemoProduct& p : kProducts) {
    ProductInput input{p.barcode, p.name,     p.cost * kHundredths, p.price * kHundredths,
                       p.shelf,   p.warehouse};
    RETURN_IF_ERROR(services.products.Create(*admin, input).status());
  }
  RETURN_IF_ERROR(services.accounts.Logout(*admin, sign_in->access_token));
  return WriteSecretFile(data_dir + "/" + kInitialPasswordsFile,
                         std::string("\nDemo store (store ID \"") + kDemoStoreId + "\"):\n" +
                             "admin: " + *admin_password + "\nkasir: " + *cashier_password + "\n",
                         SecretWrite::kAppend);
}

}  // namespace dagamora::cloud
