// The platform's public content, for the platform account only: landing
// pages with ordered sections, blog posts with their affiliate links,
// affiliate links, recommended devices with theirs, and the desktop
// program's downloads with their files.
//
// Texts are stored as given (a public page shows them; whoever shows them
// escapes them). A section's json entry must be valid JSON text, and a
// post's published_at is a naive local date and time: "YYYY-MM-DD HH:MM" (or
// with "T", or with seconds) in, "YYYY-MM-DDTHH:MM:SS" out, empty for none.
//
// Download files: the uploaded bytes are copied into
// `storage_dir`/downloads/ under a name the service makes (the slug, a
// random part and the uploaded name's extension when it is plain), never
// the uploaded name itself. A replaced or deleted record's old file is
// removed once the database no longer points to it; a failed save removes
// the new file.
//
// Every call needs the platform's role: kForbidden for a store's account.
// Errors otherwise: kInvalid (422) with a message naming the field, section
// or key; kConflict (409) for a taken slug; kNotFound (404) for an unknown
// record or affiliate link.
//
// Thread safety: safe for concurrent use; keeps no state between calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/models/content.h"
#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

enum class ContentKind { kPage, kPost, kAffiliate, kDevice, kDownload };

// An uploaded file: `size` bytes from `offset` of the file at `source_path`
// (the request body as it arrived). The service copies them; the source
// stays the caller's.
struct UploadedFile {
  std::string source_path;
  uint64_t offset = 0, size = 0;
  std::string original_name;  // as the browser named it; only a plain extension is used
};

class ContentService {
 public:
  explicit ContentService(Database& db, Clock clock = SystemClock());

  Result<std::vector<Page>> ListPages(const AuthContext& ctx);
  // Creates when `id` is empty, else replaces that record. Sections are kept
  // by their order (ties as given).
  Result<Page> SavePage(const AuthContext& ctx, std::optional<int64_t> id, Page page);

  // Newest first, each with its affiliate links.
  Result<std::vector<Post>> ListPosts(const AuthContext& ctx);
  Result<Post> SavePost(const AuthContext& ctx, std::optional<int64_t> id, Post post);

  Result<std::vector<AffiliateLink>> ListAffiliates(const AuthContext& ctx);
  Result<AffiliateLink> SaveAffiliate(const AuthContext& ctx, std::optional<int64_t> id,
                                      AffiliateLink link);

  Result<std::vector<Device>> ListDevices(const AuthContext& ctx);
  Result<Device> SaveDevice(const AuthContext& ctx, std::optional<int64_t> id, Device device);

  Result<std::vector<Download>> ListDownloads(const AuthContext& ctx);
  // A new download needs `file`; an update without one keeps its file.
  // `storage_dir` is the folder served at /storage/.
  Result<Download> SaveDownload(const AuthContext& ctx, const std::string& storage_dir,
                                std::optional<int64_t> id, Download download,
                                const std::optional<UploadedFile>& file);

  // Deletes one record; an affiliate link is also taken off every post and
  // device, a download's file is removed.
  Status Delete(const AuthContext& ctx, const std::string& storage_dir, ContentKind kind,
                int64_t id);

 private:
  Database& db_;
  Clock clock_;
};

// "YYYY-MM-DD HH:MM[:SS]" (a "T" instead of the space also) as
// "YYYY-MM-DDTHH:MM:SS"; nullopt when it is not such a date and time.
std::optional<std::string> NormalizeLocalDateTime(const std::string& text);

}  // namespace dagamora::cloud
