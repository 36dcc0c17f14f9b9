// POST /products/import: a spreadsheet as the multipart part `file`, with an
// optional Idempotency-Key so that a send the page gave up on and repeated
// stores the products once.
#include "cloud/http/area_routes.h"
#include "cloud/http/multipart.h"

namespace dagamora::cloud::http {

void AddImportRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add(
      "POST", prefix + "/products/import",
      Authed(services, [&services](const Request& request, const AuthContext& ctx) {
        // The role is checked before the upload is read.
        if (Status status = RequireAdmin(ctx); !status.ok()) return ErrorAnswer(status);
        auto parts = ParseMultipart(request);
        if (!parts) return BadRequest("Isi permintaan harus berupa multipart/form-data");
        const FormPart* file = nullptr;
        for (const FormPart& part : *parts) {
          if (part.name == "file" && part.filename) file = &part;
        }
        if (!file)
          return ErrorAnswer(Status::Error(StatusCode::kInvalid, "Pilih file untuk diimpor"));
        if (file->body.size() > kMaxImportBytes) {
          return ErrorAnswer(
              Status::Error(StatusCode::kInvalid, "File terlalu besar (maksimal 10 MB)"));
        }
        auto result = services.imports.Import(ctx, file->body, *file->filename,
                                              request.Header("Idempotency-Key"));
        if (!result.ok()) return ErrorAnswer(result.status());
        Json errors = Json::array();
        for (const RefusedRow& row : result->refused) {
          errors.push_back({{"row", row.row}, {"reason", row.reason}});
        }
        return JsonAnswer(200, {{"imported", result->imported()},
                                {"created", result->created},
                                {"updated", result->updated},
                                {"skipped", result->skipped},
                                {"message", result->message},
                                {"errors", errors}});
      }));
}

}  // namespace dagamora::cloud::http
