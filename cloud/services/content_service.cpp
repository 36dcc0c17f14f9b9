/*
 * Platform-only management of site content: pages with typed sections, posts, affiliate links,
 * devices and downloadable files. Each call first passes RequirePlatform. It then trims and checks
 * its input before any database work, and does its changes in one transaction through
 * content_repository. Saves re-read the stored record, so the answer shows what the repository
 * kept. Posts and devices link to affiliate links through ordered use rows; these are rewritten
 * whole on each save and joined back by AttachAffiliates. Download files live under
 * storage_dir/downloads: an upload is copied in before the transaction and removed if it fails,
 * and a replaced file is removed only after success.
 */
#include "cloud/services/content_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "backend/platform/crypto/secure_random.h"
#include "cloud/repository/content_repository.h"
#include "cloud/services/platform_service.h"

namespace dagamora::cloud {
namespace {

namespace repo = content_repository;

// Subfolder of storage_dir that holds uploaded download files. StoreUpload creates it, and
// RemoveStored only touches names directly inside it.
constexpr const char* kDownloadsFolder = "downloads";

Status Invalid(const std::string& message) { return Status::Error(StatusCode::kInvalid, message); }

// Strips spaces, tabs, CR and LF from both ends. An empty or all-whitespace string gives "", so
// the callers' empty checks also catch blank input.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// CMS slugs are 1-100 characters of a-z, 0-9, '-' and '_'. "Promo" fails on its capital letter,
// while "promo_2" passes.
Status CheckSlug(const std::string& slug) {
  bool ok =
      !slug.empty() && slug.size() <= 100 && std::all_of(slug.begin(), slug.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      });
  if (!ok) return Invalid("Slug wajib diisi: huruf kecil, angka, - atau _ (maks. 100)");
  return Status::Ok();
}

// A taken slug is a conflict with a message the console shows as it is.
Status SlugTaken(const Status& status) {
  // Any kConflict from the repository is reworded to this message. Every other status passes
  // through unchanged.
  if (status.code() == StatusCode::kConflict)
    return Status::Error(StatusCode::kConflict, "Slug sudah dipakai");
  return status;
}

// Trims section names in place and checks each entry's type against the four known ones. A json
// entry must parse as JSON; an empty value is read as null, so it passes.
Status CheckSections(std::vector<PageSection>& sections) {
  static const std::set<std::string> kTypes = {"text", "image", "button", "json"};
  for (PageSection& section : sections) {
    section.name = Trim(section.name);
    for (ContentEntry& entry : section.contents) {
      if (!kTypes.count(entry.type)) {
        return Invalid("Tipe konten tidak dikenal di section \"" + section.name + "\", key \"" +
                       entry.key + "\": " + entry.type);
      }
      if (entry.type == "json" &&
          !nlohmann::json::accept(entry.value.empty() ? std::string("null") : entry.value)) {
        return Invalid("Konten JSON tidak sah di section \"" + section.name + "\", key \"" +
                       entry.key + "\"");
      }
    }
  }
  // stable_sort keeps sections with equal order in their submitted sequence. Sections A, B, C with
  // orders 2, 1, 1 become B, C, A.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const PageSection& a, const PageSection& b) { return a.order < b.order; });
  return Status::Ok();
}

// Keeps the first of each id; kNotFound for one that is not an affiliate link.
Status CheckAffiliateIds(Transaction& tx, std::vector<int64_t>* ids) {
  // The links are read in the caller's transaction, so the check sees the same links the save then
  // writes uses for.
  Result<std::vector<AffiliateLink>> links = repo::ListAffiliates(tx);
  if (!links.ok()) return links.status();
  std::set<int64_t> known, seen;
  for (const AffiliateLink& link : *links) known.insert(link.id);
  std::vector<int64_t> kept;
  for (int64_t id : *ids) {
    if (!known.count(id))
      return Status::NotFound("Affiliate link tidak ditemukan: " + std::to_string(id));
    // Duplicates after the first are dropped and order is kept, so [5,3,5] becomes [5,3]. A single
    // unknown id fails the whole save.
    if (seen.insert(id).second) kept.push_back(id);
  }
  *ids = std::move(kept);
  return Status::Ok();
}

Status WriteUses(Transaction& tx, const char* kind, int64_t owner,
                 const std::vector<int64_t>& ids) {
  // Replaces the owner's uses wholesale. Old rows are cleared, then each id is stored with its
  // list position as its order, so [5,3] gets positions 0 and 1.
  RETURN_IF_ERROR(repo::ClearUses(tx, kind, owner));
  for (size_t i = 0; i < ids.size(); ++i) {
    RETURN_IF_ERROR(repo::AddUse(tx, kind, owner, ids[i], static_cast<int64_t>(i)));
  }
  return Status::Ok();
}

// Fills `affiliates` (and `affiliate_ids`) of each record from the uses.
template <class Record>
Status AttachAffiliates(Transaction& tx, const char* kind, std::vector<Record>* records) {
  Result<std::vector<AffiliateLink>> links = repo::ListAffiliates(tx);
  if (!links.ok()) return links.status();
  // Each pair is (owner id, affiliate id). Links are appended to a record in the order ListUses
  // returns the pairs.
  Result<std::vector<std::pair<int64_t, int64_t>>> uses = repo::ListUses(tx, kind);
  if (!uses.ok()) return uses.status();
  std::map<int64_t, const AffiliateLink*> by_id;
  // These pointers stay valid because neither vector is resized while the maps are in use.
  for (const AffiliateLink& link : *links) by_id[link.id] = &link;
  std::map<int64_t, Record*> owners;
  for (Record& record : *records) owners[record.id] = &record;
  for (const auto& [owner, affiliate] : *uses) {
    auto o = owners.find(owner);
    auto a = by_id.find(affiliate);
    // A use whose owner is not in this list, or whose link no longer exists, is skipped rather
    // than treated as an error.
    if (o == owners.end() || a == by_id.end()) continue;
    o->second->affiliate_ids.push_back(affiliate);
    o->second->affiliates.push_back(*a->second);
  }
  return Status::Ok();
}

Status NotFoundOf(ContentKind kind) {
  switch (kind) {
    case ContentKind::kPage:
      return Status::NotFound("Page tidak ditemukan");
    case ContentKind::kPost:
      return Status::NotFound("Post tidak ditemukan");
    case ContentKind::kAffiliate:
      return Status::NotFound("Affiliate link tidak ditemukan");
    case ContentKind::kDevice:
      return Status::NotFound("Device tidak ditemukan");
    case ContentKind::kDownload:
      return Status::NotFound("Download tidak ditemukan");
  }
  // Reached only for a ContentKind value outside the listed cases.
  return Status::NotFound("Tidak ditemukan");
}

// The record with `id` from a freshly read list.
template <class Record>
Result<Record> Pick(Result<std::vector<Record>> list, int64_t id, ContentKind kind) {
  // A failed list read passes its status through. Otherwise a linear scan finds the id, and a
  // missing id gives the kind's not-found message.
  if (!list.ok()) return list.status();
  for (Record& record : *list) {
    if (record.id == id) return std::move(record);
  }
  return NotFoundOf(kind);
}

// The uploaded name's extension when plain ("exe", "zip", "appimage"), else "bin".
std::string FileExtension(const std::string& original) {
  // Takes the text after the last dot and lowercases it: "Setup.EXE" gives "exe" and "a.tar.gz"
  // gives "gz". No dot, an empty tail, more than 10 characters or any non-alphanumeric character
  // gives "bin".
  size_t dot = original.rfind('.');
  if (dot == std::string::npos) return "bin";
  std::string ext = original.substr(dot + 1);
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  bool plain = !ext.empty() && ext.size() <= 10 && std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  return plain ? ext : "bin";
}

// Copies the upload's bytes into a new file of storage/downloads/; answers
// the new file's name there.
Result<std::string> StoreUpload(const std::string& storage_dir, const std::string& slug,
                                const UploadedFile& file) {
  // An empty storage_dir means there is no file storage, so the upload is refused before anything
  // is written.
  if (storage_dir.empty()) return Status::Error("Penyimpanan berkas tidak tersedia");
  std::string folder = storage_dir + "/" + kDownloadsFolder;
  // EEXIST is accepted because all uploads share this folder.
  if (::mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST) {
    return Status::Error("cannot create " + folder);
  }
  Result<std::string> random = RandomAlphanumeric(12);
  if (!random.ok()) return random.status();
  // The name is the slug, 12 random alphanumerics and the extension. O_EXCL below makes a name
  // collision fail instead of overwriting an existing file.
  std::string name = slug + "-" + *random + "." + FileExtension(file.original_name);
  std::string path = folder + "/" + name;
  int in = ::open(file.source_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::Error("cannot read the upload");
  int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (out < 0) {
    ::close(in);
    return Status::Error("cannot create " + path);
  }
  std::vector<char> buffer(256 * 1024);
  uint64_t done = 0;
  bool ok = true;
  // Copies exactly file.size bytes of the source, starting at file.offset, using pread. A read of
  // 0 (the source is shorter than claimed) or a read error fails the copy.
  while (ok && done < file.size) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), file.size - done));
    ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(file.offset + done));
    if (n <= 0) {
      ok = false;
      break;
    }
    // write may accept fewer bytes than asked, so this loop writes the rest of the chunk.
    for (ssize_t written = 0; ok && written < n;) {
      ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w <= 0) ok = false;
      written += w;
    }
    done += static_cast<uint64_t>(n);
  }
  ::close(in);
  // The output's close result is checked as well, so a write error reported only at close still
  // fails the copy and removes the partial file.
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    return Status::Error("cannot write " + path);
  }
  return name;
}

void RemoveStored(const std::string& storage_dir, const std::string& name) {
  // Skips empty names and any name containing '/', so only a file directly in the downloads folder
  // can be unlinked. Unlink errors are ignored.
  if (storage_dir.empty() || name.empty() || name.find('/') != std::string::npos) return;
  ::unlink((storage_dir + "/" + kDownloadsFolder + "/" + name).c_str());
}

// True only if all `count` characters from `at` exist and are ASCII digits. Running past the end
// of the text gives false.
bool Digits(const std::string& text, size_t at, size_t count) {
  for (size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Called only on spans that Digits has accepted, so stoi sees plain digits.
int Number(const std::string& text, size_t at, size_t count) {
  return std::stoi(text.substr(at, count));
}

}  // namespace

// Accepts YYYY-MM-DD HH:MM with an optional :SS, with a space or 'T' between date and time.
// Answers YYYY-MM-DD, then 'T', then HH:MM:SS, filling in seconds as 00 when absent. Ranges
// checked are month 1-12, day 1-31, hour up to 23, and minute and second up to 59; the year may be
// any four digits. Anything else gives nullopt.
std::optional<std::string> NormalizeLocalDateTime(const std::string& raw) {
  std::string text = Trim(raw);
  // YYYY-MM-DD HH:MM, optionally :SS
  if (text.size() != 16 && text.size() != 19) return std::nullopt;
  if (!Digits(text, 0, 4) || text[4] != '-' || !Digits(text, 5, 2) || text[7] != '-' ||
      !Digits(text, 8, 2) || (text[10] != ' ' && text[10] != 'T') || !Digits(text, 11, 2) ||
      text[13] != ':' || !Digits(text, 14, 2)) {
    return std::nullopt;
  }
  std::string seconds = "00";
  if (text.size() == 19) {
    if (text[16] != ':' || !Digits(text, 17, 2)) return std::nullopt;
    seconds = text.substr(17, 2);
  }
  int month = Number(text, 5, 2), day = Number(text, 8, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || Number(text, 11, 2) > 23 ||
      Number(text, 14, 2) > 59 || std::stoi(seconds) > 59) {
    return std::nullopt;
  }
  return text.substr(0, 10) + "T" + text.substr(11, 5) + ":" + seconds;
}

// clock_ supplies the timestamp that each insert and update passes to the repository.
ContentService::ContentService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<std::vector<Page>> ContentService::ListPages(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::vector<Page> pages;
  // Runs in a read-mode transaction. The list is moved out only when the lambda succeeds.
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<Page>> found = repo::ListPages(tx);
    if (!found.ok()) return found.status();
    pages = std::move(*found);
    return Status::Ok();
  }));
  return pages;
}

Result<Page> ContentService::SavePage(const AuthContext& ctx, std::optional<int64_t> id,
                                      Page page) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  // Trimming and validation run before the transaction, so bad input never reaches the database.
  page.title = Trim(page.title);
  page.slug = Trim(page.slug);
  if (page.title.empty()) return Invalid("Title wajib diisi");
  RETURN_IF_ERROR(CheckSlug(page.slug));
  RETURN_IF_ERROR(CheckSections(page.sections));
  Page saved;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // The clock is read inside the transaction and gives the timestamp stored with the change.
    int64_t now = clock_();
    if (id) {
      page.id = *id;
      int64_t changed = 0;
      // The update reports the rows changed: 0 means there is no page with this id. A conflict
      // becomes the slug message.
      RETURN_IF_ERROR(SlugTaken(repo::UpdatePage(tx, page, now, &changed)));
      if (changed == 0) return NotFoundOf(ContentKind::kPage);
    } else {
      Result<int64_t> created = repo::InsertPage(tx, page, now);
      if (!created.ok()) return SlugTaken(created.status());
      page.id = *created;
    }
    // Re-reads the full list and picks the saved id, so the answer carries what the repository
    // stored, including fields it sets itself.
    Result<Page> read = Pick(repo::ListPages(tx), page.id, ContentKind::kPage);
    if (!read.ok()) return read.status();
    saved = std::move(*read);
    return Status::Ok();
  }));
  return saved;
}

Result<std::vector<Post>> ContentService::ListPosts(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::vector<Post> posts;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<Post>> found = repo::ListPosts(tx);
    if (!found.ok()) return found.status();
    posts = std::move(*found);
    return AttachAffiliates(tx, "post", &posts);
  }));
  return posts;
}

Result<Post> ContentService::SavePost(const AuthContext& ctx, std::optional<int64_t> id,
                                      Post post) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  post.title = Trim(post.title);
  post.slug = Trim(post.slug);
  if (post.title.empty()) return Invalid("Title wajib diisi");
  RETURN_IF_ERROR(CheckSlug(post.slug));
  // An empty status defaults to draft. Only draft and published are accepted.
  if (post.status.empty()) post.status = "draft";
  if (post.status != "draft" && post.status != "published")
    return Invalid("Status harus draft atau published");
  // A blank published_at is treated as unset. A present one is stored normalized, so a
  // space-separated time without seconds gains 'T' and ':00'.
  if (post.published_at && Trim(*post.published_at).empty()) post.published_at.reset();
  if (post.published_at) {
    std::optional<std::string> normal = NormalizeLocalDateTime(*post.published_at);
    if (!normal) return Invalid("Published At harus berupa tanggal dan jam (YYYY-MM-DD HH:MM)");
    post.published_at = *normal;
  }
  Post saved;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // Works on a copy, so the checked and deduplicated ids are what gets written while
    // post.affiliate_ids keeps the requested list.
    std::vector<int64_t> ids = post.affiliate_ids;
    RETURN_IF_ERROR(CheckAffiliateIds(tx, &ids));
    int64_t now = clock_();
    int64_t post_id = 0;
    if (id) {
      // For an update the id comes from the caller. For an insert it comes from the repository, so
      // post_id is known before the uses are written.
      post.id = post_id = *id;
      int64_t changed = 0;
      RETURN_IF_ERROR(SlugTaken(repo::UpdatePost(tx, post, now, &changed)));
      if (changed == 0) return NotFoundOf(ContentKind::kPost);
    } else {
      Result<int64_t> created = repo::InsertPost(tx, post, now);
      if (!created.ok()) return SlugTaken(created.status());
      post_id = *created;
    }
    // Uses are written only after the post row exists, because a new post's id is known only after
    // the insert.
    RETURN_IF_ERROR(WriteUses(tx, "post", post_id, ids));
    Result<std::vector<Post>> posts = repo::ListPosts(tx);
    if (!posts.ok()) return posts.status();
    // Affiliates are attached to the whole list before picking, so the answer includes the links
    // just written.
    RETURN_IF_ERROR(AttachAffiliates(tx, "post", &*posts));
    Result<Post> read = Pick(std::move(posts), post_id, ContentKind::kPost);
    if (!read.ok()) return read.status();
    saved = std::move(*read);
    return Status::Ok();
  }));
  return saved;
}

Result<std::vector<AffiliateLink>> ContentService::ListAffiliates(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::vector<AffiliateLink> links;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<AffiliateLink>> found = repo::ListAffiliates(tx);
    if (!found.ok()) return found.status();
    links = std::move(*found);
    return Status::Ok();
  }));
  return links;
}

Result<AffiliateLink> ContentService::SaveAffiliate(const AuthContext& ctx,
                                                    std::optional<int64_t> id, AffiliateLink link) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  link.title = Trim(link.title);
  if (link.title.empty()) return Invalid("Title wajib diisi");
  // Negative prices are refused; zero is allowed.
  if (link.price < 0) return Invalid("Price tidak boleh negatif");
  AffiliateLink saved;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    if (id) {
      link.id = *id;
      int64_t changed = 0;
      // Affiliate links have no slug, so update and insert errors pass through without the slug
      // rewording.
      RETURN_IF_ERROR(repo::UpdateAffiliate(tx, link, now, &changed));
      if (changed == 0) return NotFoundOf(ContentKind::kAffiliate);
    } else {
      Result<int64_t> created = repo::InsertAffiliate(tx, link, now);
      if (!created.ok()) return created.status();
      link.id = *created;
    }
    Result<AffiliateLink> read = Pick(repo::ListAffiliates(tx), link.id, ContentKind::kAffiliate);
    if (!read.ok()) return read.status();
    saved = std::move(*read);
    return Status::Ok();
  }));
  return saved;
}

Result<std::vector<Device>> ContentService::ListDevices(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::vector<Device> devices;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<Device>> found = repo::ListDevices(tx);
    if (!found.ok()) return found.status();
    devices = std::move(*found);
    return AttachAffiliates(tx, "device", &devices);
  }));
  return devices;
}

Result<Device> ContentService::SaveDevice(const AuthContext& ctx, std::optional<int64_t> id,
                                          Device device) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  device.name = Trim(device.name);
  if (device.name.empty()) return Invalid("Name wajib diisi");
  Device saved;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // Same flow as SavePost: the ids are checked, the row is saved, the uses are rewritten, and
    // the device is read back with its affiliates.
    std::vector<int64_t> ids = device.affiliate_ids;
    RETURN_IF_ERROR(CheckAffiliateIds(tx, &ids));
    int64_t now = clock_();
    int64_t device_id = 0;
    if (id) {
      device.id = device_id = *id;
      int64_t changed = 0;
      RETURN_IF_ERROR(repo::UpdateDevice(tx, device, now, &changed));
      if (changed == 0) return NotFoundOf(ContentKind::kDevice);
    } else {
      Result<int64_t> created = repo::InsertDevice(tx, device, now);
      if (!created.ok()) return created.status();
      device_id = *created;
    }
    RETURN_IF_ERROR(WriteUses(tx, "device", device_id, ids));
    Result<std::vector<Device>> devices = repo::ListDevices(tx);
    if (!devices.ok()) return devices.status();
    RETURN_IF_ERROR(AttachAffiliates(tx, "device", &*devices));
    Result<Device> read = Pick(std::move(devices), device_id, ContentKind::kDevice);
    if (!read.ok()) return read.status();
    saved = std::move(*read);
    return Status::Ok();
  }));
  return saved;
}

Result<std::vector<Download>> ContentService::ListDownloads(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::vector<Download> downloads;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<Download>> found = repo::ListDownloads(tx);
    if (!found.ok()) return found.status();
    downloads = std::move(*found);
    return Status::Ok();
  }));
  return downloads;
}

Result<Download> ContentService::SaveDownload(const AuthContext& ctx,
                                              const std::string& storage_dir,
                                              std::optional<int64_t> id, Download download,
                                              const std::optional<UploadedFile>& file) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  download.name = Trim(download.name);
  download.slug = Trim(download.slug);
  // Name and slug are required for both create and update. A new download must also come with a
  // file, and an empty upload is refused.
  if (download.name.empty() || download.slug.empty()) return Invalid("Nama dan Slug wajib diisi");
  RETURN_IF_ERROR(CheckSlug(download.slug));
  if (!id && !file) return Invalid("Anda harus memilih file untuk diunggah");
  if (file && file->size == 0) return Invalid("File yang diunggah kosong");

  std::string new_file;
  // The file is copied before the transaction, so the disk copy happens outside it. If the
  // transaction fails, the copy is removed below.
  if (file) {
    Result<std::string> stored = StoreUpload(storage_dir, download.slug, *file);
    if (!stored.ok()) return stored.status();
    new_file = *stored;
  }
  std::string old_file;
  Download saved;
  Status status = RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    // Cleared at the start of the lambda, so old_file names a file only when this run replaced
    // one.
    old_file.clear();
    if (id) {
      // The current row supplies the file name and size that are kept when no new file is sent.
      // When a new file is sent, it supplies the old name to remove.
      Result<Download> current = repo::GetDownload(tx, *id);
      if (!current.ok()) return current.status();
      download.id = *id;
      download.file_name = current->file_name;
      download.file_size = current->file_size;
      if (file) {
        old_file = current->file_name;
        download.file_name = new_file;
        download.file_size = static_cast<int64_t>(file->size);
      }
      int64_t changed = 0;
      RETURN_IF_ERROR(SlugTaken(repo::UpdateDownload(tx, download, now, &changed)));
      if (changed == 0) return NotFoundOf(ContentKind::kDownload);
    } else {
      download.file_name = new_file;
      download.file_size = static_cast<int64_t>(file->size);
      Result<int64_t> created = repo::InsertDownload(tx, download, now);
      if (!created.ok()) return SlugTaken(created.status());
      download.id = *created;
    }
    Result<Download> read = repo::GetDownload(tx, download.id);
    if (!read.ok()) return read.status();
    saved = std::move(*read);
    return Status::Ok();
  });
  // On failure only the new copy is removed; nothing is removed when no file was sent, since
  // RemoveStored skips empty names. The old file stays, because the record still points to it.
  if (!status.ok()) {
    RemoveStored(storage_dir, new_file);
    return status;
  }
  // The replaced file is removed only after success, so a failed save never loses the file the
  // record still points to.
  if (!old_file.empty() && old_file != new_file) RemoveStored(storage_dir, old_file);
  return saved;
}

Status ContentService::Delete(const AuthContext& ctx, const std::string& storage_dir,
                              ContentKind kind, int64_t id) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::string file;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    file.clear();
    const char* table = nullptr;
    // Uses tied to the record are cleared before its row is deleted: a post's or device's own
    // uses, or every use of an affiliate link. For a download, the file name is read first so the
    // file can be removed after the transaction.
    switch (kind) {
      case ContentKind::kPage:
        table = "cms_pages";
        break;
      case ContentKind::kPost:
        table = "cms_posts";
        RETURN_IF_ERROR(repo::ClearUses(tx, "post", id));
        break;
      case ContentKind::kAffiliate:
        table = "cms_affiliate_links";
        RETURN_IF_ERROR(repo::ClearUsesOfAffiliate(tx, id));
        break;
      case ContentKind::kDevice:
        table = "cms_devices";
        RETURN_IF_ERROR(repo::ClearUses(tx, "device", id));
        break;
      case ContentKind::kDownload: {
        table = "cms_downloads";
        Result<Download> current = repo::GetDownload(tx, id);
        if (!current.ok()) return current.status();
        file = current->file_name;
        break;
      }
    }
    // The row is deleted by table name. No row changed means the id did not exist.
    int64_t changed = 0;
    RETURN_IF_ERROR(repo::Delete(tx, table, id, &changed));
    if (changed == 0) return NotFoundOf(kind);
    return Status::Ok();
  }));
  // For kinds other than downloads, file stays empty and RemoveStored does nothing.
  RemoveStored(storage_dir, file);
  return Status::Ok();
}

}  // namespace dagamora::cloud
