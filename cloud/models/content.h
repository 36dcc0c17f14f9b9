// The platform's public content, kept by the platform administration
// console: landing pages of ordered sections, blog posts, affiliate links,
// recommended devices and the desktop program's downloads. Times are seconds
// since the epoch (UTC), money hundredths of a rupiah.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/models/records.h"

namespace dagamora::cloud {

// One content entry of a section: `type` is text, image, button or json;
// `value` is kept as text (a json entry holds valid JSON text).
struct ContentEntry {
  std::string type, key, value;
};

struct PageSection {
  std::string name;
  int64_t order = 0;
  bool is_active = true;
  std::vector<ContentEntry> contents;
};

struct Page {
  int64_t id = 0;
  std::string title, slug, meta_title, meta_description;
  bool is_active = true;
  std::vector<PageSection> sections;  // by `order`
  int64_t created_at = 0, updated_at = 0;
};

struct AffiliateLink {
  int64_t id = 0;
  std::string title, url, platform, product_name, image;
  Money price = 0;
  bool is_active = true;
  int64_t created_at = 0, updated_at = 0;
};

struct Post {
  int64_t id = 0;
  std::string title, slug, content, excerpt, thumbnail, meta_title, meta_description;
  std::string status = "draft";             // "draft" or "published"
  std::optional<std::string> published_at;  // "YYYY-MM-DDTHH:MM:SS", local, naive
  std::vector<int64_t> affiliate_ids;       // in the order given
  std::vector<AffiliateLink> affiliates;    // filled when answered
  int64_t created_at = 0, updated_at = 0;
};

struct Device {
  int64_t id = 0;
  std::string name, type, brand, description, image;
  bool is_active = true;
  std::vector<int64_t> affiliate_ids;
  std::vector<AffiliateLink> affiliates;
  int64_t created_at = 0, updated_at = 0;
};

struct Download {
  int64_t id = 0;
  std::string name, slug, platform, version, description;
  bool is_active = true;
  std::string file_name;  // under storage/downloads/, chosen by the service
  int64_t file_size = 0;
  int64_t created_at = 0, updated_at = 0;
};

// A store as the platform console lists it.
struct StoreSummary {
  Tenant tenant;
  int64_t user_count = 0;  // accounts not deleted
};

}  // namespace dagamora::cloud
