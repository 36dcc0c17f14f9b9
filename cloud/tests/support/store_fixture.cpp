#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud::testing {

void StoreTest::SetUp() {
  EngineTest::SetUp();
  if (HasFatalFailure()) return;
  accounts = std::make_unique<AccountService>(db(), clock());
  users = std::make_unique<UserService>(db(), clock());
  settings = std::make_unique<SettingsService>(db(), clock());
  products = std::make_unique<ProductService>(db(), clock());
  orders = std::make_unique<OrderService>(db(), clock());
  sessions = std::make_unique<SessionService>(db(), clock());
  vault = std::make_unique<VaultService>(db(), clock());
  stats = std::make_unique<StatsService>(db(), clock());
  reports = std::make_unique<ReportService>(db());
}

AuthContext StoreTest::NewStore(const std::string& slug) {
  Result<SignIn> signed_in = accounts->Register({"Toko " + slug, slug, "admin", "rahasia1"});
  EXPECT_TRUE(signed_in.ok()) << signed_in.status().message();
  if (!signed_in.ok()) return {};
  Result<AuthContext> ctx = accounts->Authenticate(signed_in->access_token);
  EXPECT_TRUE(ctx.ok()) << ctx.status().message();
  return ctx.ok() ? *ctx : AuthContext{};
}

AuthContext StoreTest::NewCashier(const AuthContext& admin, const std::string& username) {
  Result<User> user = users->Create(admin, {username, "rahasia1", kRoleCashier});
  EXPECT_TRUE(user.ok()) << user.status().message();
  AuthContext ctx = admin;
  ctx.user_id = user.ok() ? user->id : 0;
  ctx.username = username;
  ctx.role = kRoleCashier;
  return ctx;
}

Product StoreTest::NewProduct(const AuthContext& admin, const std::string& name, Money price,
                              int64_t shelf) {
  Result<Product> product = products->Create(admin, {"", name, price / 2, price, shelf, 0});
  EXPECT_TRUE(product.ok()) << product.status().message();
  return product.ok() ? *product : Product{};
}

void StoreTest::AddCapital(const AuthContext& admin, Money amount) {
  Result<LedgerEntry> entry = vault->Deposit(admin, amount, "Modal");
  EXPECT_TRUE(entry.ok()) << entry.status().message();
}

CashierSession StoreTest::OpenShift(const AuthContext& cashier, Money amount) {
  Result<CashierSession> session = sessions->Open(cashier, amount, DenomsFor(amount));
  EXPECT_TRUE(session.ok()) << session.status().message();
  return session.ok() ? *session : CashierSession{};
}

OrderInput StoreTest::CashSale(const std::vector<Line>& lines) {
  OrderInput input;
  input.payment_method = kPaymentCash;
  for (const Line& line : lines) {
    OrderItem item;
    item.product_id = line.product_id;
    item.product_name = "x";
    item.quantity = line.quantity;
    item.price = line.price;
    item.total = line.price * line.quantity;
    input.total_amount += item.total;
    input.items.push_back(item);
  }
  input.final_amount = input.total_amount;
  input.amount_paid = input.final_amount;
  return input;
}

int64_t StoreTest::Count(const std::string& sql, int64_t tenant_id) {
  Transaction tx(db(), TxMode::kRead);
  EXPECT_TRUE(tx.Begin().ok());
  Result<Rows> rows = tx.Query(sql, {tenant_id});
  EXPECT_TRUE(rows.ok()) << rows.status().message();
  return rows.ok() && !rows->empty() ? rows->Int(0, 0) : -1;
}

std::string DenomsFor(Money amount) {
  static constexpr int64_t kValues[] = {100000, 50000, 20000, 10000, 5000,
                                        2000,   1000,  500,   200,   100};
  int64_t rupiah = amount / kHundredths;
  std::string text = "{";
  for (int64_t value : kValues) {
    int64_t count = rupiah / value;
    rupiah -= count * value;
    if (text.size() > 1) text += ",";
    text += "\"" + std::to_string(value) + "\":" + std::to_string(count);
  }
  return text + "}";
}

}  // namespace dagamora::cloud::testing
