// The store's settings record and the setup wizard's call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "backend/platform/crypto/secure_random.h"
#include "cloud/http/area_routes.h"
#include "cloud/http/multipart.h"

namespace dagamora::cloud::http {
namespace {

// tax_rate as a number (11.5) or a text ("11,5"), to hundredths of a percent.
Status ReadTaxRate(const Json& body, int64_t* hundredths) {
  auto it = body.find("tax_rate");
  if (it == body.end() || it->is_null()) return Status::Ok();
  std::optional<int64_t> parsed;
  if (it->is_number()) {
    double scaled = it->get<double>() * 100;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e12 &&
        std::fabs(scaled - std::round(scaled)) < 1e-6) {
      parsed = static_cast<int64_t>(std::llround(scaled));
    }
  } else if (it->is_string()) {
    parsed = ParseHundredths(it->get<std::string>());
  }
  if (!parsed) {
    return Status::Error(StatusCode::kInvalid,
                         "Tarif pajak harus berupa angka dengan paling banyak dua desimal");
  }
  *hundredths = *parsed;
  return Status::Ok();
}

constexpr size_t kMaxLogoBytes = 1024 * 1024;

// The image's file extension by its first bytes; nullopt for anything but
// PNG, JPEG, GIF and WebP (an SVG could carry script).
std::optional<std::string> ImageExtension(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "gif";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return "webp";
  return std::nullopt;
}

Response FieldError(const std::string& field, const std::string& message) {
  return JsonAnswer(422, {{"message", message}, {"errors", {{field, {message}}}}});
}

// Writes the logo under `storage_dir`/logos with a random name; answers its
// path relative to the storage folder ("logos/7-Ab3....png").
Result<std::string> StoreLogo(const std::string& storage_dir, int64_t tenant_id,
                              const std::string& bytes, const std::string& extension) {
  std::string folder = storage_dir + "/logos";
  if (::mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST) {
    return Status::Error("cannot create " + folder);
  }
  Result<std::string> random = RandomAlphanumeric(20);
  if (!random.ok()) return random.status();
  std::string relative = "logos/" + std::to_string(tenant_id) + "-" + *random + "." + extension;
  std::string path = storage_dir + "/" + relative;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) return Status::Error("cannot create " + path);
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(path.c_str());
    return Status::Error("cannot write " + path);
  }
  return relative;
}

// Removes a logo the record no longer names. Only files this service wrote
// ("logos/<name>") are touched.
void RemoveReplacedLogo(const std::string& storage_dir, const std::string& old_logo,
                        const std::string& new_logo) {
  if (old_logo.empty() || old_logo == new_logo || storage_dir.empty()) return;
  if (!old_logo.starts_with("logos/") || old_logo.find('/', 6) != std::string::npos ||
      old_logo.find("..") != std::string::npos) {
    return;
  }
  ::unlink((storage_dir + "/" + old_logo).c_str());
}

}  // namespace

void AddSettingsRoutes(Router& router, Services& services, const std::string& prefix,
                       const std::string& storage_dir) {
  router.Add("GET", prefix + "/settings",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto settings = services.settings.Get(ctx);
               if (!settings.ok()) return ErrorAnswer(settings.status());
               // The platform account has no store: an empty object, never a 401.
               return JsonAnswer(200, *settings ? EncodeSettings(**settings) : Json::object());
             }));

  // The settings screen's form: text parts ("1"/"0" for switches) and the
  // logo as a file part (an empty text part removes it). A cashier's save
  // changes only the printer field; the service decides, and a cashier's logo
  // part is not stored.
  router.Add(
      "POST", prefix + "/settings",
      Authed(services, [&services, storage_dir](const Request& request, const AuthContext& ctx) {
        auto parts = ParseMultipart(request);
        if (!parts) return BadRequest("Isi permintaan harus berupa multipart/form-data");
        std::map<std::string, std::string> fields;
        const FormPart* logo = nullptr;
        for (const FormPart& part : *parts) {
          if (part.name == "receipt_logo" && part.filename) {
            logo = &part;
          } else if (!fields.count(part.name)) {
            fields[part.name] = part.body;
          }
        }
        auto before = services.settings.Get(ctx);
        if (!before.ok()) return ErrorAnswer(before.status());
        const std::string old_logo = *before ? (*before)->receipt_logo : "";
        // The logo's text part may keep the current logo or remove it; a
        // path of the client's choosing could name any file.
        if (auto it = fields.find("receipt_logo");
            it != fields.end() && !it->second.empty() && it->second != old_logo) {
          return FieldError("receipt_logo", "Logo hanya dapat diganti dengan mengunggah gambar");
        }
        std::string stored_logo;
        if (logo && ctx.is_admin()) {
          fields.erase("receipt_logo");
          if (logo->body.size() > kMaxLogoBytes) {
            return FieldError("receipt_logo", "Logo terlalu besar (maksimal 1 MB)");
          }
          auto extension = ImageExtension(logo->body);
          if (!extension) {
            return FieldError("receipt_logo", "Logo harus berupa gambar PNG, JPEG, GIF atau WebP");
          }
          if (storage_dir.empty())
            return ErrorAnswer(Status::Error("Penyimpanan berkas tidak tersedia"));
          auto path = StoreLogo(storage_dir, ctx.tenant_id, logo->body, *extension);
          if (!path.ok()) return ErrorAnswer(path.status());
          stored_logo = *path;
          fields["receipt_logo"] = stored_logo;
        }
        FieldErrors errors;
        auto settings = services.settings.Save(ctx, fields, &errors);
        if (!settings.ok()) {
          if (!stored_logo.empty()) ::unlink((storage_dir + "/" + stored_logo).c_str());
          Response answer = ErrorAnswer(settings.status());
          if (!errors.empty()) {
            answer = JsonAnswer(answer.status,
                                {{"message", settings.status().message()}, {"errors", errors}});
          }
          return answer;
        }
        RemoveReplacedLogo(storage_dir, old_logo, settings->receipt_logo);
        return JsonAnswer(200, EncodeSettings(*settings));
      }));

  router.Add("POST", prefix + "/settings/setup",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               StoreSetup setup;
               for (Status status : {ReadText(*body, "store_name", &setup.store_name),
                                     ReadText(*body, "store_address", &setup.store_address),
                                     ReadText(*body, "store_phone", &setup.store_phone),
                                     ReadTaxRate(*body, &setup.tax_rate_hundredths)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               Status status = services.settings.Setup(ctx, setup);
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Pengaturan toko selesai"}});
             }));
}

}  // namespace dagamora::cloud::http
