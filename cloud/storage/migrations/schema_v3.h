// Version 3 of the cloud schema: the platform's public content, kept by the
// platform administration console. It belongs to no store, so these tables
// carry no tenant_id; only the platform account reaches them.
//
// A page's sections with their content entries are one JSON document
// (sections TEXT), written and read whole with the page. A post's
// published_at is the naive local "YYYY-MM-DDTHH:MM:SS" the console edits,
// or NULL. Prices are hundredths of a rupiah. A download's file_name is the
// name the service gave its file in storage/downloads/.
#pragma once

namespace dagamora::cloud {

inline constexpr const char* kSchemaV3 = R"sql(
CREATE TABLE cms_pages (
  id {{ID}},
  title TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  meta_title TEXT NOT NULL DEFAULT '',
  meta_description TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1,
  sections TEXT NOT NULL DEFAULT '[]',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);

CREATE TABLE cms_posts (
  id {{ID}},
  title TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  content TEXT NOT NULL DEFAULT '',
  excerpt TEXT NOT NULL DEFAULT '',
  thumbnail TEXT NOT NULL DEFAULT '',
  meta_title TEXT NOT NULL DEFAULT '',
  meta_description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('draft', 'published')),
  published_at TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);

CREATE TABLE cms_affiliate_links (
  id {{ID}},
  title TEXT NOT NULL,
  url TEXT NOT NULL DEFAULT '',
  platform TEXT NOT NULL DEFAULT '',
  product_name TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  price BIGINT NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);

CREATE TABLE cms_devices (
  id {{ID}},
  name TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);

-- Affiliate links attached to a post or a device, in the order given.
CREATE TABLE cms_affiliate_uses (
  owner_kind TEXT NOT NULL CHECK (owner_kind IN ('post', 'device')),
  owner_id BIGINT NOT NULL,
  affiliate_id BIGINT NOT NULL,
  sort_order BIGINT NOT NULL,
  PRIMARY KEY (owner_kind, owner_id, affiliate_id)
);
CREATE INDEX cms_affiliate_uses_affiliate ON cms_affiliate_uses (affiliate_id);

CREATE TABLE cms_downloads (
  id {{ID}},
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  platform TEXT NOT NULL DEFAULT '',
  version TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1,
  file_name TEXT NOT NULL,
  file_size BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
)sql";

}  // namespace dagamora::cloud
