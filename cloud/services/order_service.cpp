/*
 * Validates and stores a sale. Create runs the checks that need no database first. Then, in one
 * transaction, it either replays the order already stored under a reused idempotency key or calls
 * StoreSale. StoreSale takes the caller's open session and each product's shelf stock, then
 * inserts the order, lines, payment and stock movements. For a cash sale it also credits the
 * drawer with a ledger line. SaleTime picks the date the sale carries, and OrderInputHash
 * fingerprints the body so a replay can be told from a different request.
 */
#include "cloud/services/order_service.h"

#include <algorithm>
#include <map>

#include "cloud/repository/idempotency_repository.h"
#include "cloud/repository/ledger_repository.h"
#include "cloud/repository/order_repository.h"
#include "cloud/repository/product_repository.h"
#include "cloud/repository/session_repository.h"
#include "cloud/repository/stock_mutation_repository.h"
#include "cloud/services/digest.h"

namespace dagamora::cloud {
namespace {

// These caps keep every per-line product and the running subtotal in CheckOrderInput within
// checked 64-bit arithmetic.
constexpr size_t kMaxLines = 500;
constexpr int64_t kMaxQuantity = 1'000'000;
constexpr Money kMaxAmount = 1'000'000'000'000;  // Rp 10 billion, in hundredths
constexpr int64_t kMaxSoldAgo = 7 * 86400;

Status Invalid(const std::string& message) { return Status::Error(StatusCode::kInvalid, message); }

bool InRange(Money value) { return value >= -kMaxAmount && value <= kMaxAmount; }

// Rebuilds a stored order with its lines for a replayed key; only the item values of the id/item
// pairs are appended, in the order the repository returns them.
Result<Order> LoadOrder(Transaction& tx, int64_t tenant_id, int64_t order_id) {
  Result<Order> order = order_repository::Get(tx, tenant_id, order_id);
  if (!order.ok()) return order.status();
  auto items = order_repository::Items(tx, tenant_id, order_id);
  if (!items.ok()) return items.status();
  for (auto& [id, item] : *items) order->items.push_back(std::move(item));
  return order;
}

// The time a sale is dated: now, or the terminal's time of sale for one sent late.
Result<int64_t> SaleTime(const OrderInput& input, int64_t now) {
  // Example: now 1000000 and sold_at 1000100 gives 1000000. Any sold_at earlier than now - 604800
  // is refused.
  if (!input.sold_at) return now;
  if (*input.sold_at < now - kMaxSoldAgo) {
    return Invalid("Waktu transaksi (sold_at) lebih dari 7 hari yang lalu");
  }
  return std::min(*input.sold_at, now);
}

// Stores the sale; `order` carries the validated input and receives the ids.
// `sold` dates the order, its payment and its stock movements; the drawer's
// ledger line and the shelf's updated_at keep `now`, when the money and the
// stock figures actually changed here.
Status StoreSale(Transaction& tx, const AuthContext& ctx, Order& order, int64_t sold,
                 int64_t now) {
  Result<CashierSession> session =
      session_repository::GetOpenForUpdate(tx, ctx.tenant_id, ctx.user_id);
  // No open session is answered as kConflict, not kNotFound, before any stock is touched.
  if (session.status().code() == StatusCode::kNotFound) {
    return Status::Error(StatusCode::kConflict, "Buka sesi kasir terlebih dahulu");
  }
  if (!session.ok()) return session.status();
  order.session_id = session->id;

  // Rows are taken in id order so two sales never wait on each other in a circle.
  std::map<int64_t, int64_t> wanted;
  // Lines are summed per product, so lines of 2 and 3 for product 7 take 5 in a single
  // TakeFromShelf call and one movement.
  for (const OrderItem& item : order.items) wanted[item.product_id] += item.quantity;
  std::map<int64_t, std::string> names;
  for (const auto& [product_id, quantity] : wanted) {
    Result<Product> product = product_repository::Get(tx, ctx.tenant_id, product_id);
    if (!product.ok()) return product.status();
    int64_t changed = 0;
    RETURN_IF_ERROR(
        product_repository::TakeFromShelf(tx, ctx.tenant_id, product_id, quantity, now, &changed));
    // Any changed-row count other than 1 is read as a short shelf. The error leaves the whole
    // transaction uncommitted, so stock already taken for earlier products is not kept.
    if (changed != 1) {
      return Status::Error(StatusCode::kConflict,
                           "Stok " + product->name + " di rak tidak mencukupi");
    }
    // Names come from the catalogue row and replace whatever product_name the page sent for each
    // line.
    names[product_id] = product->name;
  }

  order.user_id = ctx.user_id;
  order.username = ctx.username;
  // The order carries the sale time, and received_at records when the service stored it.
  order.created_at = sold;
  order.received_at = now;
  Result<int64_t> order_id = order_repository::Insert(tx, ctx.tenant_id, order);
  if (!order_id.ok()) return order_id.status();
  order.id = *order_id;
  for (OrderItem& item : order.items) {
    item.product_name = names[item.product_id];
    RETURN_IF_ERROR(order_repository::InsertItem(tx, ctx.tenant_id, order.id, item));
  }
  RETURN_IF_ERROR(order_repository::InsertPayment(tx, ctx.tenant_id, order.id, order.payment_method,
                                                  order.final_amount, sold));
  std::string reference = "ORDER #" + std::to_string(order.id);
  // Movements are written per product from `wanted`, not per line, and all share the order's
  // reference.
  for (const auto& [product_id, quantity] : wanted) {
    StockMutation m{0,        product_id, "",          "SALE", "RAK", "CUSTOMER",
                    quantity, reference,  ctx.user_id, "",     sold};
    RETURN_IF_ERROR(stock_mutation_repository::Insert(tx, ctx.tenant_id, m));
  }
  // Non-cash sales end here, with no drawer credit and no ledger line.
  if (order.payment_method != kPaymentCash) return Status::Ok();
  // AddCashSale answers the drawer balance after the credit, which the ledger line stores as
  // balance_after.
  Result<Money> drawer =
      session_repository::AddCashSale(tx, ctx.tenant_id, session->id, order.final_amount);
  if (!drawer.ok()) return drawer.status();
  LedgerEntry entry;
  entry.type = "SALE";
  entry.description = "Penjualan " + reference;
  entry.amount = order.final_amount;
  entry.balance_after = *drawer;
  entry.user_id = ctx.user_id;
  entry.session_id = session->id;
  entry.order_id = order.id;
  entry.created_at = now;
  return ledger_repository::InsertDrawerEntry(tx, ctx.tenant_id, entry);
}

}  // namespace

// Range checks come before any arithmetic, so the multiplications and sums below cannot overflow.
Status CheckOrderInput(const OrderInput& in) {
  if (in.items.empty()) return Invalid("Keranjang kosong");
  if (in.items.size() > kMaxLines) return Invalid("Terlalu banyak baris dalam satu transaksi");
  for (Money m : {in.total_amount, in.tax_amount, in.discount, in.final_amount, in.amount_paid,
                  in.change_amount}) {
    if (!InRange(m)) return Invalid("Jumlah uang di luar batas");
  }
  Money subtotal = 0;
  for (const OrderItem& item : in.items) {
    if (item.product_id <= 0) return Invalid("Produk tidak valid");
    if (item.quantity < 1 || item.quantity > kMaxQuantity) {
      return Invalid("Jumlah barang harus bilangan bulat minimal 1");
    }
    if (item.price < 0 || item.price > kMaxAmount || item.discount < 0 || !InRange(item.total)) {
      return Invalid("Harga atau diskon tidak valid");
    }
    // |price| <= 1e12 and quantity <= 1e6: the product fits in 64 bits.
    Money gross = item.price * item.quantity;
    // Example: price 15000, quantity 3, discount 5000 gives gross 45000, and the line total must
    // be 40000.
    if (item.total != gross - item.discount) {
      return Invalid("Total baris tidak sesuai (harga x jumlah - diskon)");
    }
    // Up to 500 lines of up to 1e18 each can exceed 64 bits, so an overflowing subtotal is refused
    // instead of wrapping.
    if (__builtin_add_overflow(subtotal, gross, &subtotal))
      return Invalid("Jumlah uang di luar batas");
  }
  // The subtotal sums gross amounts, so line discounts are not subtracted from total_amount.
  if (in.total_amount != subtotal) return Invalid("Subtotal tidak sesuai dengan baris transaksi");
  if (in.discount < 0) return Invalid("Diskon tidak boleh negatif");
  if (in.final_amount < 0) return Invalid("Total akhir tidak boleh negatif");
  if (in.payment_method.empty()) return Invalid("Metode pembayaran wajib diisi");
  if (in.amount_paid < 0 || in.change_amount < 0) return Invalid("Pembayaran tidak valid");
  // Non-cash methods only need non-negative paid and change amounts; their relation to
  // final_amount is not checked.
  if (in.payment_method == kPaymentCash) {
    if (in.amount_paid < in.final_amount) return Invalid("Uang yang dibayar kurang");
    if (in.change_amount != in.amount_paid - in.final_amount) {
      return Invalid("Kembalian tidak sesuai");
    }
  }
  return Status::Ok();
}

std::string OrderInputHash(const OrderInput& in) {
  std::string text;
  // Each value is followed by the 0x1f separator, so items "12","3" and "1","23" hash differently.
  // Field order is fixed; reordering it would stop stored keys matching their replays.
  auto add = [&](const auto& value) {
    text += value;
    text += '\x1f';
  };
  auto num = [&](int64_t v) { add(std::to_string(v)); };
  num(in.total_amount);
  num(in.tax_amount);
  num(in.discount);
  num(in.final_amount);
  add(in.payment_method);
  num(in.amount_paid);
  num(in.change_amount);
  // Lines hash in the order sent, so the same lines in another order give a different digest.
  for (const OrderItem& i : in.items) {
    num(i.product_id);
    add(i.product_name);
    num(i.quantity);
    num(i.price);
    num(i.discount);
    num(i.total);
  }
  // Appended only when present, so keys stored before sold_at existed still match.
  if (in.sold_at) {
    add("sold_at");
    num(*in.sold_at);
  }
  return Sha256Hex(text);
}

OrderService::OrderService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<Order> OrderService::Create(const AuthContext& ctx, const OrderInput& input,
                                   const std::string& idempotency_key) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  RETURN_IF_ERROR(CheckOrderInput(input));
  if (idempotency_key.size() > 200) return Invalid("Idempotency-Key terlalu panjang");
  // The hash is computed only when a key is given; otherwise it stays empty and unused.
  std::string hash = idempotency_key.empty() ? "" : OrderInputHash(input);
  Order order;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    if (!idempotency_key.empty()) {
      auto first = ClaimOrReplay(tx, ctx.tenant_id, idempotency_key, hash, now);
      if (!first.ok()) return first.status();
      // A claim already present is a replay. One holding no order id is refused; otherwise the
      // stored order is answered, and nothing new is written.
      if (*first) {
        if (!(*first)->resource_id)
          return Invalid("Idempotency-Key sudah dipakai untuk permintaan lain");
        Result<Order> stored = LoadOrder(tx, ctx.tenant_id, *(*first)->resource_id);
        if (!stored.ok()) return stored.status();
        order = std::move(*stored);
        return Status::Ok();
      }
    }
    order = Order{};
    // Only money, method and lines are copied from the input; session, user and times are filled
    // by StoreSale from the context and clock.
    order.total_amount = input.total_amount;
    order.tax_amount = input.tax_amount;
    order.discount = input.discount;
    order.final_amount = input.final_amount;
    order.payment_method = input.payment_method;
    order.amount_paid = input.amount_paid;
    order.change_amount = input.change_amount;
    order.items = input.items;
    Result<int64_t> sold = SaleTime(input, now);
    if (!sold.ok()) return sold.status();
    RETURN_IF_ERROR(StoreSale(tx, ctx, order, *sold, now));
    if (idempotency_key.empty()) return Status::Ok();
    // Completing the key with the new order id in the same transaction lets a later request with
    // this key find this order.
    return idempotency_repository::Complete(tx, ctx.tenant_id, idempotency_key, order.id,
                                            std::nullopt);
  }));
  return order;
}

}  // namespace dagamora::cloud
