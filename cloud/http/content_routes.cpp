// The platform console's content: pages, posts, affiliate links, devices
// (JSON) and downloads (multipart, streamed to a file by the server).
#include "cloud/http/area_routes.h"
#include "cloud/http/multipart.h"
#include "cloud/services/local_time.h"

namespace dagamora::cloud::http {
namespace {

// Largest text part, in bytes, that SaveDownload copies into memory; the file part is not bound by
// it and stays in the request's body file.
constexpr size_t kMaxTextPartBytes = 64 * 1024;

// The kInvalid status, answered as 422, naming the field and the kind of value it must hold.
Status WrongType(const char* field, const char* kind) {
  return Status::Error(StatusCode::kInvalid,
                       std::string("Kolom ") + field + " harus berupa " + kind);
}

// true/false, or 1/0.
Status ReadFlag(const Json& body, const char* field, bool* out) {
  // An absent or null flag leaves *out unchanged, so the record's default holds; 2 or 1.0 are
  // refused, since only the booleans and the integers 0 and 1 pass.
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return Status::Ok();
  if (it->is_boolean()) {
    *out = it->get<bool>();
  } else if (it->is_number_integer() && (it->get<int64_t>() == 0 || it->get<int64_t>() == 1)) {
    *out = it->get<int64_t>() == 1;
  } else {
    return WrongType(field, "true atau false");
  }
  return Status::Ok();
}

// A present array replaces the whole list, so [] empties it while an absent or null field keeps
// it; every element must be a positive integer, so [3, 0] or ["3"] is refused.
Status ReadIds(const Json& body, const char* field, std::vector<int64_t>* out) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return Status::Ok();
  if (!it->is_array()) return WrongType(field, "daftar id");
  out->clear();
  for (const Json& id : *it) {
    if (!id.is_number_integer() || id.get<int64_t>() <= 0) return WrongType(field, "daftar id");
    out->push_back(id.get<int64_t>());
  }
  return Status::Ok();
}

// A value as text: texts as they are, nothing as "", anything else as JSON.
std::string ValueText(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  // Numbers, booleans, arrays and objects keep their JSON text: 5 becomes "5" and true becomes
  // "true".
  return value.dump();
}

// Sections and their contents are appended in the order sent, and the first wrongly typed field
// ends the read with its status. A section's name, order and flag use the same readers as
// top-level fields, so absent ones keep PageSection's defaults.
Status ReadSections(const Json& body, std::vector<PageSection>* out) {
  auto it = body.find("sections");
  if (it == body.end() || it->is_null()) return Status::Ok();
  if (!it->is_array()) return WrongType("sections", "daftar section");
  for (const Json& item : *it) {
    if (!item.is_object()) return WrongType("sections", "daftar section");
    PageSection section;
    RETURN_IF_ERROR(ReadText(item, "name", &section.name));
    RETURN_IF_ERROR(ReadWhole(item, "order", &section.order));
    RETURN_IF_ERROR(ReadFlag(item, "is_active", &section.is_active));
    auto contents = item.find("contents");
    if (contents != item.end() && !contents->is_null()) {
      if (!contents->is_array()) return WrongType("contents", "daftar konten");
      for (const Json& entry : *contents) {
        if (!entry.is_object()) return WrongType("contents", "daftar konten");
        ContentEntry content;
        // Preset before reading so an entry without a type is stored as a text entry.
        content.type = "text";
        RETURN_IF_ERROR(ReadText(entry, "type", &content.type));
        RETURN_IF_ERROR(ReadText(entry, "key", &content.key));
        // A missing value key leaves the entry's default; a null value becomes an empty string
        // through ValueText.
        if (auto value = entry.find("value"); value != entry.end()) {
          content.value = ValueText(*value);
        }
        section.contents.push_back(std::move(content));
      }
    }
    out->push_back(std::move(section));
  }
  return Status::Ok();
}

// Content times are shown in the caller's UTC offset, like the other encoders.
std::string Time(int64_t epoch, const AuthContext& ctx) {
  return FormatLocal(epoch, ctx.utc_offset);
}

// Fills a freshly made Page field by field and stops at the first refused one; fields not sent
// keep Page's defaults, and SavePage receives them that way for both create and update.
Status ReadPage(const Json& body, Page* p) {
  RETURN_IF_ERROR(ReadText(body, "title", &p->title));
  RETURN_IF_ERROR(ReadText(body, "slug", &p->slug));
  RETURN_IF_ERROR(ReadText(body, "meta_title", &p->meta_title));
  RETURN_IF_ERROR(ReadText(body, "meta_description", &p->meta_description));
  RETURN_IF_ERROR(ReadFlag(body, "is_active", &p->is_active));
  return ReadSections(body, &p->sections);
}

// Sections and contents keep the stored order; created_at and updated_at are formatted in the
// caller's offset.
Json EncodePage(const Page& p, const AuthContext& ctx) {
  Json sections = Json::array();
  for (const PageSection& s : p.sections) {
    Json contents = Json::array();
    for (const ContentEntry& c : s.contents) {
      contents.push_back({{"type", c.type}, {"key", c.key}, {"value", c.value}});
    }
    sections.push_back({{"name", s.name},
                        {"order", s.order},
                        {"is_active", s.is_active},
                        {"contents", std::move(contents)}});
  }
  return {{"id", p.id},
          {"title", p.title},
          {"slug", p.slug},
          {"meta_title", p.meta_title},
          {"meta_description", p.meta_description},
          {"is_active", p.is_active},
          {"sections", std::move(sections)},
          {"created_at", Time(p.created_at, ctx)},
          {"updated_at", Time(p.updated_at, ctx)}};
}

// price goes through ReadMoney, so any JSON number is accepted as rupiah and one too large to hold
// is refused.
Status ReadAffiliate(const Json& body, AffiliateLink* a) {
  RETURN_IF_ERROR(ReadText(body, "title", &a->title));
  RETURN_IF_ERROR(ReadText(body, "url", &a->url));
  RETURN_IF_ERROR(ReadText(body, "platform", &a->platform));
  RETURN_IF_ERROR(ReadText(body, "product_name", &a->product_name));
  RETURN_IF_ERROR(ReadText(body, "image", &a->image));
  RETURN_IF_ERROR(ReadMoney(body, "price", &a->price));
  return ReadFlag(body, "is_active", &a->is_active);
}

// price is written back as rupiah through MoneyToRupiah.
Json EncodeAffiliate(const AffiliateLink& a, const AuthContext& ctx) {
  return {{"id", a.id},
          {"title", a.title},
          {"url", a.url},
          {"platform", a.platform},
          {"product_name", a.product_name},
          {"image", a.image},
          {"price", MoneyToRupiah(a.price)},
          {"is_active", a.is_active},
          {"created_at", Time(a.created_at, ctx)},
          {"updated_at", Time(a.updated_at, ctx)}};
}

// Used for the affiliates attached to posts and devices, in the order given.
Json EncodeAffiliates(const std::vector<AffiliateLink>& links, const AuthContext& ctx) {
  Json list = Json::array();
  for (const AffiliateLink& link : links) list.push_back(EncodeAffiliate(link, ctx));
  return list;
}

// The eight plain text fields go through one table; each pair ties a request key to the Post
// member it fills.
Status ReadPost(const Json& body, Post* p) {
  for (auto [field, out] : std::initializer_list<std::pair<const char*, std::string*>>{
           {"title", &p->title},
           {"slug", &p->slug},
           {"content", &p->content},
           {"excerpt", &p->excerpt},
           {"thumbnail", &p->thumbnail},
           {"meta_title", &p->meta_title},
           {"meta_description", &p->meta_description},
           {"status", &p->status}}) {
    RETURN_IF_ERROR(ReadText(body, field, out));
  }
  // published_at is set only from a non-empty text, so an absent, null or empty value leaves it
  // unset and EncodePost writes null.
  std::string published;
  RETURN_IF_ERROR(ReadText(body, "published_at", &published));
  if (!published.empty()) p->published_at = published;
  // affiliate_ids are read last; the encoded post carries both these ids and the linked affiliates
  // themselves.
  return ReadIds(body, "affiliate_ids", &p->affiliate_ids);
}

Json EncodePost(const Post& p, const AuthContext& ctx) {
  return {{"id", p.id},
          {"title", p.title},
          {"slug", p.slug},
          {"content", p.content},
          {"excerpt", p.excerpt},
          {"thumbnail", p.thumbnail},
          {"meta_title", p.meta_title},
          {"meta_description", p.meta_description},
          {"status", p.status},
          {"published_at", p.published_at ? Json(*p.published_at) : Json(nullptr)},
          {"affiliate_ids", p.affiliate_ids},
          {"affiliates", EncodeAffiliates(p.affiliates, ctx)},
          {"created_at", Time(p.created_at, ctx)},
          {"updated_at", Time(p.updated_at, ctx)}};
}

// Same pattern as ReadPost: text fields, the active flag, then the linked affiliate ids.
Status ReadDevice(const Json& body, Device* d) {
  RETURN_IF_ERROR(ReadText(body, "name", &d->name));
  RETURN_IF_ERROR(ReadText(body, "type", &d->type));
  RETURN_IF_ERROR(ReadText(body, "brand", &d->brand));
  RETURN_IF_ERROR(ReadText(body, "description", &d->description));
  RETURN_IF_ERROR(ReadText(body, "image", &d->image));
  RETURN_IF_ERROR(ReadFlag(body, "is_active", &d->is_active));
  return ReadIds(body, "affiliate_ids", &d->affiliate_ids);
}

Json EncodeDevice(const Device& d, const AuthContext& ctx) {
  return {{"id", d.id},
          {"name", d.name},
          {"type", d.type},
          {"brand", d.brand},
          {"description", d.description},
          {"image", d.image},
          {"is_active", d.is_active},
          {"affiliate_ids", d.affiliate_ids},
          {"affiliates", EncodeAffiliates(d.affiliates, ctx)},
          {"created_at", Time(d.created_at, ctx)},
          {"updated_at", Time(d.updated_at, ctx)}};
}

// download_url is built from the stored file name under the /storage/downloads/ path.
Json EncodeDownload(const Download& d, const AuthContext& ctx) {
  return {{"id", d.id},
          {"name", d.name},
          {"slug", d.slug},
          {"platform", d.platform},
          {"version", d.version},
          {"description", d.description},
          {"is_active", d.is_active},
          {"download_url", "/storage/downloads/" + d.file_name},
          {"file_size", d.file_size},
          {"created_at", Time(d.created_at, ctx)},
          {"updated_at", Time(d.updated_at, ctx)}};
}

// One JSON kind: list, create, update and delete under `base`.
template <class Record>
struct JsonKind {
  // Tells services.content.Delete which kind of record a DELETE removes.
  ContentKind kind;
  std::string path;  // "/pages"
  // Returns the records shown by the GET list.
  std::function<Result<std::vector<Record>>(Services&, const AuthContext&)> list;
  // Parses a request body into a fresh record.
  Status (*read)(const Json&, Record*);
  // Creates when the id is empty and updates the record with that id otherwise.
  std::function<Result<Record>(Services&, const AuthContext&, std::optional<int64_t>, Record)> save;
  Json (*encode)(const Record&, const AuthContext&);
};

// Malformed path ids answer the same 404 as a record that does not exist.
Response NotFoundAnswer() { return ErrorAnswer(Status::NotFound("Data tidak ditemukan")); }

// GET lists need a signed-in caller but do not call RequirePlatform; each record is encoded with
// the caller's context for its times.
template <class Record>
void AddList(Router& router, Services& services, const std::string& path,
             std::function<Result<std::vector<Record>>(Services&, const AuthContext&)> list,
             Json (*encode)(const Record&, const AuthContext&)) {
  router.Add("GET", path,
             Authed(services, [&services, list, encode](const Request&, const AuthContext& ctx) {
               auto records = list(services, ctx);
               if (!records.ok()) return ErrorAnswer(records.status());
               Json out = Json::array();
               for (const Record& record : *records) out.push_back(encode(record, ctx));
               return JsonAnswer(200, out);
             }));
}

// Checks RequirePlatform before reading the id, so a caller without the platform role gets that
// refusal even for a malformed id. storage_dir is passed to Delete along with the kind.
void AddDelete(Router& router, Services& services, const std::string& path, ContentKind kind,
               const std::string& storage_dir) {
  router.Add("DELETE", path + "/{id}",
             Authed(services,
                    [&services, kind, storage_dir](const Request& request, const AuthContext& ctx) {
                      if (Status allowed = RequirePlatform(ctx); !allowed.ok())
                        return ErrorAnswer(allowed);
                      auto id = PathId(request);
                      if (!id) return NotFoundAnswer();
                      Status status = services.content.Delete(ctx, storage_dir, kind, *id);
                      if (!status.ok()) return ErrorAnswer(status);
                      return JsonAnswer(200, {{"message", "Data dihapus"}});
                    }));
}

// Registers GET path, POST path, PUT path/{id} and DELETE path/{id} for one kind, all under base
// plus k.path.
template <class Record>
void AddJsonKind(Router& router, Services& services, const std::string& base,
                 const std::string& storage_dir, JsonKind<Record> k) {
  const std::string path = base + k.path;
  AddList<Record>(router, services, path, k.list, k.encode);
  // Shared by create and update; k is copied into the lambda so the routes keep it after this call
  // returns. The platform check comes before parsing, and a read failure answers before anything
  // is saved.
  auto save = [&services, k](const Request& request, const AuthContext& ctx,
                             std::optional<int64_t> id) {
    if (Status allowed = RequirePlatform(ctx); !allowed.ok()) return ErrorAnswer(allowed);
    Response error;
    auto body = ParseObject(request, &error);
    if (!body) return error;
    Record record;
    if (Status status = k.read(*body, &record); !status.ok()) return ErrorAnswer(status);
    auto saved = k.save(services, ctx, id, std::move(record));
    if (!saved.ok()) return ErrorAnswer(saved.status());
    // 201 for a creation, 200 for an update, each with the saved record as the service returned
    // it.
    return JsonAnswer(id ? 200 : 201, k.encode(*saved, ctx));
  };
  router.Add("POST", path, Authed(services, [save](const Request& request, const AuthContext& ctx) {
               return save(request, ctx, std::nullopt);
             }));
  router.Add("PUT", path + "/{id}",
             Authed(services, [save](const Request& request, const AuthContext& ctx) {
               auto id = PathId(request);
               // A non-numeric or non-positive id answers 404 before the body is parsed.
               if (!id) return NotFoundAnswer();
               return save(request, ctx, *id);
             }));
  AddDelete(router, services, path, k.kind, storage_dir);
}

// The download form: text parts and an optional file part "file", read
// from the body file the server wrote.
Response SaveDownload(Services& services, const std::string& storage_dir, const Request& request,
                      const AuthContext& ctx, std::optional<int64_t> id) {
  // The platform check precedes any look at the body. The server must have streamed the body to
  // request.body_file; an empty path or a body that does not scan as multipart answers 400.
  if (Status allowed = RequirePlatform(ctx); !allowed.ok()) return ErrorAnswer(allowed);
  const Response not_multipart = BadRequest("Isi permintaan harus berupa multipart/form-data");
  if (request.body_file.empty()) return not_multipart;
  auto parts = ScanMultipartFile(request.Header("Content-Type"), request.body_file);
  if (!parts) return not_multipart;
  std::map<std::string, std::string> fields;
  std::optional<UploadedFile> file;
  for (const FilePart& part : *parts) {
    // Parts with a filename are file parts and never become text fields.
    if (part.filename) {
      // A browser sends an unnamed empty part when no file was chosen.
      if (part.name == "file" && !file && (part.size > 0 || !part.filename->empty())) {
        // The upload refers to a byte range of the body file, its offset and size, rather than
        // copying the bytes.
        file = UploadedFile{request.body_file, part.offset, part.size, *part.filename};
      }
      continue;
    }
    // When a text field repeats, the first value wins.
    if (fields.count(part.name)) continue;
    if (part.size > kMaxTextPartBytes) {
      return ErrorAnswer(
          Status::Error(StatusCode::kInvalid, "Kolom " + part.name + " terlalu panjang"));
    }
    // Reads only this part's bytes from the body file; a failed read is answered like a malformed
    // form.
    auto text = ReadFileRange(request.body_file, part.offset, static_cast<size_t>(part.size));
    if (!text) return not_multipart;
    fields[part.name] = *text;
  }
  Download download;
  // fields[...] yields an empty text for any field not sent.
  download.name = fields["name"];
  download.slug = fields["slug"];
  download.platform = fields["platform"];
  download.version = fields["version"];
  download.description = fields["description"];
  // is_active defaults to active when not sent; any sent value other than 1 or true, such as 0,
  // false or on, makes the download inactive.
  std::string active = fields.count("is_active") ? fields["is_active"] : "1";
  download.is_active = active == "1" || active == "true";
  // file stays empty when no file part was sent.
  auto saved = services.content.SaveDownload(ctx, storage_dir, id, std::move(download), file);
  if (!saved.ok()) return ErrorAnswer(saved.status());
  return JsonAnswer(id ? 200 : 201, EncodeDownload(*saved, ctx));
}

}  // namespace

// All content routes live under prefix + /superadmin/cms; each JSON kind gets the same four routes
// from AddJsonKind.
void AddContentRoutes(Router& router, Services& services, const std::string& prefix,
                      const std::string& storage_dir) {
  const std::string base = prefix + "/superadmin/cms";
  AddJsonKind<Page>(
      router, services, base, storage_dir,
      {ContentKind::kPage, "/pages",
       [](Services& s, const AuthContext& ctx) { return s.content.ListPages(ctx); }, ReadPage,
       [](Services& s, const AuthContext& ctx, std::optional<int64_t> id, Page p) {
         return s.content.SavePage(ctx, id, std::move(p));
       },
       EncodePage});
  AddJsonKind<Post>(
      router, services, base, storage_dir,
      {ContentKind::kPost, "/posts",
       [](Services& s, const AuthContext& ctx) { return s.content.ListPosts(ctx); }, ReadPost,
       [](Services& s, const AuthContext& ctx, std::optional<int64_t> id, Post p) {
         return s.content.SavePost(ctx, id, std::move(p));
       },
       EncodePost});
  AddJsonKind<AffiliateLink>(
      router, services, base, storage_dir,
      {ContentKind::kAffiliate, "/affiliate-links",
       [](Services& s, const AuthContext& ctx) { return s.content.ListAffiliates(ctx); },
       ReadAffiliate,
       [](Services& s, const AuthContext& ctx, std::optional<int64_t> id, AffiliateLink a) {
         return s.content.SaveAffiliate(ctx, id, std::move(a));
       },
       EncodeAffiliate});
  AddJsonKind<Device>(
      router, services, base, storage_dir,
      {ContentKind::kDevice, "/devices",
       [](Services& s, const AuthContext& ctx) { return s.content.ListDevices(ctx); }, ReadDevice,
       [](Services& s, const AuthContext& ctx, std::optional<int64_t> id, Device d) {
         return s.content.SaveDevice(ctx, id, std::move(d));
       },
       EncodeDevice});

  // Downloads are registered separately because they arrive as multipart forms rather than JSON.
  const std::string downloads = base + "/downloads";
  AddList<Download>(
      router, services, downloads,
      [](Services& s, const AuthContext& ctx) { return s.content.ListDownloads(ctx); },
      EncodeDownload);
  router.Add(
      "POST", downloads,
      Authed(services, [&services, storage_dir](const Request& request, const AuthContext& ctx) {
        return SaveDownload(services, storage_dir, request, ctx, std::nullopt);
      }));
  // An update is a POST to downloads/{id} carrying the same multipart form as a creation.
  router.Add(
      "POST", downloads + "/{id}",
      Authed(services, [&services, storage_dir](const Request& request, const AuthContext& ctx) {
        auto id = PathId(request);
        if (!id) return NotFoundAnswer();
        return SaveDownload(services, storage_dir, request, ctx, *id);
      }));
  // Deleting a download uses the shared DELETE route with ContentKind::kDownload.
  AddDelete(router, services, downloads, ContentKind::kDownload, storage_dir);
}

}  // namespace dagamora::cloud::http
