// Sales. Create stores the order, its lines and its payment in one
// transaction: each product's shelf stock goes down with a "SALE" movement
// (RAK to CUSTOMER), and a cash sale credits the drawer of the caller's open
// shift. Nothing is stored when any check fails:
//   - the caller has an open shift (kConflict otherwise);
//   - every product is one of the store's visible products (kNotFound);
//   - quantities are at least 1, prices and discounts not negative, line
//     total = price x quantity - discount, total_amount = sum of price x
//     quantity, final_amount not negative (kInvalid);
//   - cash: amount_paid >= final_amount and change = paid - final (kInvalid);
//   - the shelf holds every quantity (kConflict, naming the product).
// The tax is stored as the page computed it.
//
// A sale sent late carries its time of sale (`sold_at`): the order, its
// payment and its stock movements are dated then, and received_at is now.
// A time more than 7 days old is kInvalid. A time ahead of the service's
// clock (a terminal whose clock runs fast) is dated now: refusing it would
// stop that till from selling at all and strand its kept sales.
//
// Idempotency: a non-empty key makes the sale once per store within
// kIdempotencyWindow (8 days). The key is claimed by a unique constraint inside the sale's own
// transaction, so two requests with one key (also on two instances) store
// one order: the second gets the first's order back. The same key with a
// different body is kInvalid.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/services/idempotent_request.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

// What the page sends; ids of users, shifts and times are never taken from it.
struct OrderInput {
  Money total_amount = 0, tax_amount = 0, discount = 0, final_amount = 0;
  std::string payment_method;
  Money amount_paid = 0, change_amount = 0;
  std::vector<OrderItem> items;  // product_name is taken from the catalogue
  // The time of sale of a sale kept on a terminal while the service was
  // unreachable; absent for a sale sent at once.
  std::optional<int64_t> sold_at;
};

class OrderService {
 public:
  explicit OrderService(Database& db, Clock clock = SystemClock());

  // The stored order with its lines (for a replayed key, the first one's).
  Result<Order> Create(const AuthContext& ctx, const OrderInput& input,
                       const std::string& idempotency_key = "");

 private:
  Database& db_;
  Clock clock_;
};

// The checks that need no database; kInvalid with a message.
Status CheckOrderInput(const OrderInput& input);
// A digest of every field of `input`, to tell a replay from a different body.
std::string OrderInputHash(const OrderInput& input);

}  // namespace dagamora::cloud
