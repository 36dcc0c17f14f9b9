// The platform's public content (cloud/models/content.h). Each function runs
// one statement in the handed transaction. Slugs are unique per kind: an
// insert or update that repeats one is kConflict. `changed` tells whether
// the record existed.
#pragma once

#include <utility>
#include <vector>

#include "cloud/models/content.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud::content_repository {

// Pages, with their sections. kUnknown when a stored sections document
// cannot be read.
Result<std::vector<Page>> ListPages(Transaction& tx);
Result<int64_t> InsertPage(Transaction& tx, const Page& page, int64_t now);
Status UpdatePage(Transaction& tx, const Page& page, int64_t now, int64_t* changed);

// Posts, newest first, without their affiliate links.
Result<std::vector<Post>> ListPosts(Transaction& tx);
Result<int64_t> InsertPost(Transaction& tx, const Post& post, int64_t now);
Status UpdatePost(Transaction& tx, const Post& post, int64_t now, int64_t* changed);

Result<std::vector<AffiliateLink>> ListAffiliates(Transaction& tx);
Result<int64_t> InsertAffiliate(Transaction& tx, const AffiliateLink& link, int64_t now);
Status UpdateAffiliate(Transaction& tx, const AffiliateLink& link, int64_t now, int64_t* changed);

// Devices, without their affiliate links.
Result<std::vector<Device>> ListDevices(Transaction& tx);
Result<int64_t> InsertDevice(Transaction& tx, const Device& device, int64_t now);
Status UpdateDevice(Transaction& tx, const Device& device, int64_t now, int64_t* changed);

Result<std::vector<Download>> ListDownloads(Transaction& tx);
// kNotFound when absent.
Result<Download> GetDownload(Transaction& tx, int64_t id);
Result<int64_t> InsertDownload(Transaction& tx, const Download& download, int64_t now);
// Writes every field, file_name and file_size included.
Status UpdateDownload(Transaction& tx, const Download& download, int64_t now, int64_t* changed);

// Removes one record of `table` ("cms_pages", "cms_posts",
// "cms_affiliate_links", "cms_devices", "cms_downloads"); a fixed name,
// never an outside value.
Status Delete(Transaction& tx, const char* table, int64_t id, int64_t* changed);

// Affiliate links attached to posts or devices: `owner_kind` is "post" or
// "device". Pairs of (owner id, affiliate id), in each owner's order.
Result<std::vector<std::pair<int64_t, int64_t>>> ListUses(Transaction& tx, const char* owner_kind);
Status ClearUses(Transaction& tx, const char* owner_kind, int64_t owner_id);
Status AddUse(Transaction& tx, const char* owner_kind, int64_t owner_id, int64_t affiliate_id,
              int64_t sort_order);
// Detaches an affiliate link from every post and device.
Status ClearUsesOfAffiliate(Transaction& tx, int64_t affiliate_id);

}  // namespace dagamora::cloud::content_repository
