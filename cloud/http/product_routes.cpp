// The catalogue: list, create, whole-record update, delete.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {
namespace {

// Ids, times and other fields a client may not set are ignored.
Status ReadProduct(const Json& body, ProductInput* input) {
  RETURN_IF_ERROR(ReadText(body, "barcode", &input->barcode));
  RETURN_IF_ERROR(ReadText(body, "name", &input->name));
  RETURN_IF_ERROR(ReadMoney(body, "cost_price", &input->cost_price));
  RETURN_IF_ERROR(ReadMoney(body, "selling_price", &input->selling_price));
  RETURN_IF_ERROR(ReadWhole(body, "shelf_stock", &input->shelf_stock));
  RETURN_IF_ERROR(ReadWhole(body, "warehouse_stock", &input->warehouse_stock));
  return Status::Ok();
}

Response NotFoundAnswer() { return ErrorAnswer(Status::NotFound("Produk tidak ditemukan")); }

}  // namespace

void AddProductRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/products",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto products = services.products.List(ctx);
               if (!products.ok()) return ErrorAnswer(products.status());
               Response answer;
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
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               ProductInput input;
               if (Status status = ReadProduct(*body, &input); !status.ok())
                 return ErrorAnswer(status);
               auto product = services.products.Update(ctx, *id, input);
               if (!product.ok()) return ErrorAnswer(product.status());
               return JsonAnswer(200, EncodeProduct(*product, ctx));
             }));

  router.Add("DELETE", prefix + "/products/{id}",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Status status = services.products.Delete(ctx, *id);
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Produk dihapus"}});
             }));
}

}  // namespace dagamora::cloud::http
