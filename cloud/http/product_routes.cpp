// The catalogue: list, create, whole-record update, delete, stock moves.
#include "cloud/http/area_routes.h"
#include "cloud/services/local_time.h"

namespace dagamora::cloud::http {
namespace {

// Ids, times and other fields a client may not set are ignored.
Status ReadProduct(const Json& body, ProductInput* input) {
  // Absent fields keep ProductInput's initial values; a present field of the wrong type, such as a
  // fractional or text shelf_stock, stops the read with a kInvalid naming it.
  RETURN_IF_ERROR(ReadText(body, "barcode", &input->barcode));
  RETURN_IF_ERROR(ReadText(body, "name", &input->name));
  RETURN_IF_ERROR(ReadMoney(body, "cost_price", &input->cost_price));
  RETURN_IF_ERROR(ReadMoney(body, "selling_price", &input->selling_price));
  RETURN_IF_ERROR(ReadWhole(body, "shelf_stock", &input->shelf_stock));
  RETURN_IF_ERROR(ReadWhole(body, "warehouse_stock", &input->warehouse_stock));
  return Status::Ok();
}

// The record's updated_at as the caller read it; nullopt when not sent.
Status ReadSeenVersion(const Json& body, std::optional<int64_t>* out) {
  // An absent, null or empty updated_at leaves `out` as nullopt; any other text must parse through
  // ParseLocal, so the caller should send the time exactly as it received it.
  std::string text;
  RETURN_IF_ERROR(ReadText(body, "updated_at", &text));
  if (text.empty()) return Status::Ok();
  *out = ParseLocal(text);
  if (!*out) {
    return Status::Error(StatusCode::kInvalid,
                         "Kolom updated_at harus berupa waktu RFC 3339 seperti yang diterima");
  }
  return Status::Ok();
}

Status ReadDirection(const Json& body, StockDirection* out) {
  std::string direction;
  RETURN_IF_ERROR(ReadText(body, "direction", &direction));
  // Only exact, case-sensitive matches are taken; an absent direction reads as "" and is refused
  // like any unknown one.
  if (direction == "G->R") {
    *out = StockDirection::kWarehouseToShelf;
  } else if (direction == "R->G") {
    *out = StockDirection::kShelfToWarehouse;
  } else if (direction == "SUP->G") {
    *out = StockDirection::kSupplierToWarehouse;
  } else {
    return Status::Error(StatusCode::kInvalid, "Arah mutasi harus G->R, R->G atau SUP->G");
  }
  return Status::Ok();
}

// A path id that is not a positive number gets the same 404 as a product that does not exist.
Response NotFoundAnswer() { return ErrorAnswer(Status::NotFound("Produk tidak ditemukan")); }

}  // namespace

void AddProductRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/products",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto products = services.products.List(ctx);
               if (!products.ok()) return ErrorAnswer(products.status());
               Response answer;
               // The list goes out as ready JSON text from EncodeProductList rather than through
               // JsonAnswer, so no Json tree is built for the largest answer.
               answer.SetContent(EncodeProductList(*products, ctx), "application/json");
               return answer;
             }));

  router.Add("POST", prefix + "/products",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               ProductInput input;
               if (Status status = ReadProduct(*body, &input); !status.ok())
                 return ErrorAnswer(status);
               auto product = services.products.Create(ctx, input);
               if (!product.ok()) return ErrorAnswer(product.status());
               return JsonAnswer(201, EncodeProduct(*product, ctx));
             }));

  router.Add("PUT", prefix + "/products/{id}",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               // The id is checked before the body, so a malformed id gives 404 even when the body
               // is also bad.
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               ProductInput input;
               if (Status status = ReadProduct(*body, &input); !status.ok())
                 return ErrorAnswer(status);
               std::optional<int64_t> seen;
               // Product fields are read before the version, so a field type error is reported
               // even when updated_at is also malformed; a nullopt `seen` reaches Update when
               // updated_at was not sent.
               if (Status status = ReadSeenVersion(*body, &seen); !status.ok())
                 return ErrorAnswer(status);
               auto product = services.products.Update(ctx, *id, input, seen);
               if (!product.ok()) return ErrorAnswer(product.status());
               return JsonAnswer(200, EncodeProduct(*product, ctx));
             }));

  router.Add("POST", prefix + "/products/{id}/stock-moves",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               // ReadDirection either overwrites this default or refuses the request; quantity
               // stays 0 when absent and reaches MoveStock as it is.
               StockDirection direction = StockDirection::kWarehouseToShelf;
               int64_t quantity = 0;
               if (Status status = ReadDirection(*body, &direction); !status.ok())
                 return ErrorAnswer(status);
               if (Status status = ReadWhole(*body, "quantity", &quantity); !status.ok())
                 return ErrorAnswer(status);
               // The answer carries the product record that MoveStock returns.
               auto product = services.products.MoveStock(ctx, *id, direction, quantity);
               if (!product.ok()) return ErrorAnswer(product.status());
               return JsonAnswer(200, EncodeProduct(*product, ctx));
             }));

  router.Add("DELETE", prefix + "/products/{id}",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               // No body is read for a delete; success answers only with a message.
               Status status = services.products.Delete(ctx, *id);
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Produk dihapus"}});
             }));
}

}  // namespace dagamora::cloud::http
