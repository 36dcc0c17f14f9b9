/*
 * Reads and writes the platform's public content (pages, posts, affiliate links, devices and
 * downloads) inside a Transaction the caller supplies. Each kind has a list, an insert and an
 * update function, and Delete is shared by all of them. Page sections have no table of their own:
 * SectionsText turns them into one JSON text column and SectionsFrom parses it back, so the two
 * must agree on field names and types. Affiliate links attach to owners through
 * cms_affiliate_uses, which ListUses, ClearUses, AddUse and ClearUsesOfAffiliate handle; the list
 * functions here leave affiliate_ids and affiliates empty.
 */
#include "cloud/repository/content_repository.h"

#include <nlohmann/json.hpp>

namespace dagamora::cloud::content_repository {
namespace {

using Json = nlohmann::json;

// Sections are written in the order given, without sorting by `order`. Each section becomes an
// object with name, order, is_active and a contents array of type/key/value objects. SectionsFrom
// reads exactly these keys back, so renaming one here without changing it there makes every stored
// page unreadable.
std::string SectionsText(const std::vector<PageSection>& sections) {
  Json list = Json::array();
  for (const PageSection& section : sections) {
    Json contents = Json::array();
    for (const ContentEntry& entry : section.contents) {
      contents.push_back({{"type", entry.type}, {"key", entry.key}, {"value", entry.value}});
    }
    list.push_back({{"name", section.name},
                    {"order", section.order},
                    {"is_active", section.is_active},
                    {"contents", std::move(contents)}});
  }
  return list.dump();
}

// Every key is read with at() and a typed get(), so a missing key, a wrong type or text that is
// not JSON throws a json exception. The catch turns that exception into an error Status. An empty
// stored text also fails at parse.
Result<std::vector<PageSection>> SectionsFrom(const std::string& text) {
  std::vector<PageSection> sections;
  try {
    // The parsed array's items become sections in stored order, and within each section its
    // contents keep their order too.
    for (const Json& item : Json::parse(text)) {
      PageSection section;
      section.name = item.at("name").get<std::string>();
      section.order = item.at("order").get<int64_t>();
      section.is_active = item.at("is_active").get<bool>();
      for (const Json& entry : item.at("contents")) {
        section.contents.push_back({entry.at("type").get<std::string>(),
                                    entry.at("key").get<std::string>(),
                                    entry.at("value").get<std::string>()});
      }
      sections.push_back(std::move(section));
    }
  } catch (const Json::exception& e) {
    return Status::Error(std::string("stored page sections unreadable: ") + e.what());
  }
  return sections;
}

}  // namespace

Result<std::vector<Page>> ListPages(Transaction& tx) {
  Result<Rows> rows = tx.Query(
      "SELECT id, title, slug, meta_title, meta_description, is_active, sections, created_at, "
      "updated_at FROM cms_pages ORDER BY id");
  if (!rows.ok()) return rows.status();
  std::vector<Page> pages;
  for (size_t i = 0; i < rows->size(); ++i) {
    Page p;
    p.id = rows->Int(i, 0);
    p.title = rows->Text(i, 1);
    p.slug = rows->Text(i, 2);
    p.meta_title = rows->Text(i, 3);
    p.meta_description = rows->Text(i, 4);
    p.is_active = rows->Bool(i, 5);
    // One page with unreadable sections fails the whole list instead of being skipped, because the
    // error is returned at once.
    Result<std::vector<PageSection>> sections = SectionsFrom(rows->Text(i, 6));
    if (!sections.ok()) return sections.status();
    p.sections = std::move(*sections);
    p.created_at = rows->Int(i, 7);
    p.updated_at = rows->Int(i, 8);
    pages.push_back(std::move(p));
  }
  return pages;
}

// The same `now` is bound to $7 twice, so a new page starts with created_at equal to updated_at.
// The sections are stored as the JSON text that SectionsText produces.
Result<int64_t> InsertPage(Transaction& tx, const Page& p, int64_t now) {
  return tx.Insert(
      "INSERT INTO cms_pages (title, slug, meta_title, meta_description, is_active, sections, "
      "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $7) RETURNING id",
      {p.title, p.slug, p.meta_title, p.meta_description, p.is_active, SectionsText(p.sections),
       now});
}

// Only updated_at moves to `now`; created_at keeps its stored value. The id is bound to $1 and
// used only in the WHERE clause. `changed` is passed straight through to Exec.
Status UpdatePage(Transaction& tx, const Page& p, int64_t now, int64_t* changed) {
  return tx.Exec(
      "UPDATE cms_pages SET title = $2, slug = $3, meta_title = $4, meta_description = $5, "
      "is_active = $6, sections = $7, updated_at = $8 WHERE id = $1",
      {p.id, p.title, p.slug, p.meta_title, p.meta_description, p.is_active,
       SectionsText(p.sections), now},
      changed);
}

// Posts are ordered newest id first. The other list functions order by id ascending.
Result<std::vector<Post>> ListPosts(Transaction& tx) {
  Result<Rows> rows = tx.Query(
      "SELECT id, title, slug, content, excerpt, thumbnail, meta_title, meta_description, status, "
      "published_at, created_at, updated_at FROM cms_posts ORDER BY id DESC");
  if (!rows.ok()) return rows.status();
  std::vector<Post> posts;
  for (size_t i = 0; i < rows->size(); ++i) {
    Post p;
    p.id = rows->Int(i, 0);
    p.title = rows->Text(i, 1);
    p.slug = rows->Text(i, 2);
    p.content = rows->Text(i, 3);
    p.excerpt = rows->Text(i, 4);
    p.thumbnail = rows->Text(i, 5);
    p.meta_title = rows->Text(i, 6);
    p.meta_description = rows->Text(i, 7);
    p.status = rows->Text(i, 8);
    // published_at stays an optional string, filled only when the column holds a value.
    p.published_at = rows->OptText(i, 9);
    p.created_at = rows->Int(i, 10);
    p.updated_at = rows->Int(i, 11);
    posts.push_back(std::move(p));
  }
  return posts;
}

// `now` fills both created_at and updated_at through $10.
Result<int64_t> InsertPost(Transaction& tx, const Post& p, int64_t now) {
  return tx.Insert(
      "INSERT INTO cms_posts (title, slug, content, excerpt, thumbnail, meta_title, "
      "meta_description, status, published_at, created_at, updated_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $10) RETURNING id",
      {p.title, p.slug, p.content, p.excerpt, p.thumbnail, p.meta_title, p.meta_description,
       p.status, p.published_at, now});
}

// Every editable column is overwritten, published_at and status included, so the caller must pass
// the complete post and not only the fields that changed.
Status UpdatePost(Transaction& tx, const Post& p, int64_t now, int64_t* changed) {
  return tx.Exec(
      "UPDATE cms_posts SET title = $2, slug = $3, content = $4, excerpt = $5, thumbnail = $6, "
      "meta_title = $7, meta_description = $8, status = $9, published_at = $10, updated_at = $11 "
      "WHERE id = $1",
      {p.id, p.title, p.slug, p.content, p.excerpt, p.thumbnail, p.meta_title, p.meta_description,
       p.status, p.published_at, now},
      changed);
}

Result<std::vector<AffiliateLink>> ListAffiliates(Transaction& tx) {
  Result<Rows> rows = tx.Query(
      "SELECT id, title, url, platform, product_name, image, price, is_active, created_at, "
      "updated_at FROM cms_affiliate_links ORDER BY id");
  if (!rows.ok()) return rows.status();
  std::vector<AffiliateLink> links;
  for (size_t i = 0; i < rows->size(); ++i) {
    AffiliateLink a;
    a.id = rows->Int(i, 0);
    a.title = rows->Text(i, 1);
    a.url = rows->Text(i, 2);
    a.platform = rows->Text(i, 3);
    a.product_name = rows->Text(i, 4);
    a.image = rows->Text(i, 5);
    // price is kept as stored, in whole hundredths of a rupiah (Money), with no conversion at this
    // layer.
    a.price = rows->Int(i, 6);
    a.is_active = rows->Bool(i, 7);
    a.created_at = rows->Int(i, 8);
    a.updated_at = rows->Int(i, 9);
    links.push_back(std::move(a));
  }
  return links;
}

// `now` is bound once as $8 and fills both timestamps.
Result<int64_t> InsertAffiliate(Transaction& tx, const AffiliateLink& a, int64_t now) {
  return tx.Insert(
      "INSERT INTO cms_affiliate_links (title, url, platform, product_name, image, price, "
      "is_active, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) "
      "RETURNING id",
      {a.title, a.url, a.platform, a.product_name, a.image, a.price, a.is_active, now});
}

Status UpdateAffiliate(Transaction& tx, const AffiliateLink& a, int64_t now, int64_t* changed) {
  return tx.Exec(
      "UPDATE cms_affiliate_links SET title = $2, url = $3, platform = $4, product_name = $5, "
      "image = $6, price = $7, is_active = $8, updated_at = $9 WHERE id = $1",
      {a.id, a.title, a.url, a.platform, a.product_name, a.image, a.price, a.is_active, now},
      changed);
}

Result<std::vector<Device>> ListDevices(Transaction& tx) {
  Result<Rows> rows = tx.Query(
      "SELECT id, name, type, brand, description, image, is_active, created_at, updated_at "
      "FROM cms_devices ORDER BY id");
  if (!rows.ok()) return rows.status();
  std::vector<Device> devices;
  for (size_t i = 0; i < rows->size(); ++i) {
    Device d;
    d.id = rows->Int(i, 0);
    d.name = rows->Text(i, 1);
    d.type = rows->Text(i, 2);
    d.brand = rows->Text(i, 3);
    d.description = rows->Text(i, 4);
    d.image = rows->Text(i, 5);
    d.is_active = rows->Bool(i, 6);
    d.created_at = rows->Int(i, 7);
    d.updated_at = rows->Int(i, 8);
    devices.push_back(std::move(d));
  }
  return devices;
}

// `now` is bound once as $7 and fills both timestamps.
Result<int64_t> InsertDevice(Transaction& tx, const Device& d, int64_t now) {
  return tx.Insert(
      "INSERT INTO cms_devices (name, type, brand, description, image, is_active, created_at, "
      "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $7) RETURNING id",
      {d.name, d.type, d.brand, d.description, d.image, d.is_active, now});
}

Status UpdateDevice(Transaction& tx, const Device& d, int64_t now, int64_t* changed) {
  return tx.Exec(
      "UPDATE cms_devices SET name = $2, type = $3, brand = $4, description = $5, image = $6, "
      "is_active = $7, updated_at = $8 WHERE id = $1",
      {d.id, d.name, d.type, d.brand, d.description, d.image, d.is_active, now}, changed);
}

namespace {

// The trailing space lets callers append "ORDER BY" or "WHERE" directly. The column order must
// match the indices that ReadDownload reads.
constexpr const char* kDownloadColumns =
    "SELECT id, name, slug, platform, version, description, is_active, file_name, file_size, "
    "created_at, updated_at FROM cms_downloads ";

// Indices 0 to 10 follow kDownloadColumns one for one, so adding a column means changing both
// places.
Download ReadDownload(const Rows& rows, size_t i) {
  Download d;
  d.id = rows.Int(i, 0);
  d.name = rows.Text(i, 1);
  d.slug = rows.Text(i, 2);
  d.platform = rows.Text(i, 3);
  d.version = rows.Text(i, 4);
  d.description = rows.Text(i, 5);
  d.is_active = rows.Bool(i, 6);
  d.file_name = rows.Text(i, 7);
  d.file_size = rows.Int(i, 8);
  d.created_at = rows.Int(i, 9);
  d.updated_at = rows.Int(i, 10);
  return d;
}

}  // namespace

Result<std::vector<Download>> ListDownloads(Transaction& tx) {
  Result<Rows> rows = tx.Query(std::string(kDownloadColumns) + "ORDER BY id");
  if (!rows.ok()) return rows.status();
  std::vector<Download> downloads;
  for (size_t i = 0; i < rows->size(); ++i) downloads.push_back(ReadDownload(*rows, i));
  return downloads;
}

// Row 0 is read only after QueryOne has succeeded. The text passed to QueryOne goes with its
// failure.
Result<Download> GetDownload(Transaction& tx, int64_t id) {
  Result<Rows> rows = tx.QueryOne(std::string(kDownloadColumns) + "WHERE id = $1", {id},
                                  "Download tidak ditemukan");
  if (!rows.ok()) return rows.status();
  return ReadDownload(*rows, 0);
}

// file_name and file_size are stored as the caller gives them; this function does not look at the
// file itself.
Result<int64_t> InsertDownload(Transaction& tx, const Download& d, int64_t now) {
  return tx.Insert(
      "INSERT INTO cms_downloads (name, slug, platform, version, description, is_active, "
      "file_name, file_size, created_at, updated_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9) RETURNING id",
      {d.name, d.slug, d.platform, d.version, d.description, d.is_active, d.file_name, d.file_size,
       now});
}

Status UpdateDownload(Transaction& tx, const Download& d, int64_t now, int64_t* changed) {
  return tx.Exec(
      "UPDATE cms_downloads SET name = $2, slug = $3, platform = $4, version = $5, "
      "description = $6, is_active = $7, file_name = $8, file_size = $9, updated_at = $10 "
      "WHERE id = $1",
      {d.id, d.name, d.slug, d.platform, d.version, d.description, d.is_active, d.file_name,
       d.file_size, now},
      changed);
}

// `table` is joined into the SQL text and not bound as a parameter, so it must be one of the fixed
// content table names; only the id is bound. This statement removes no rows from
// cms_affiliate_uses.
Status Delete(Transaction& tx, const char* table, int64_t id, int64_t* changed) {
  return tx.Exec(std::string("DELETE FROM ") + table + " WHERE id = $1", {id}, changed);
}

// The result is a list of (owner_id, affiliate_id) pairs, sorted by owner and then by sort_order.
// A caller can therefore group consecutive pairs by owner and keep each owner's chosen order. For
// example, rows (4, 9, sort 0), (4, 2, sort 1) and (7, 9, sort 0) give owner 4 the list [9, 2] and
// owner 7 the list [9].
Result<std::vector<std::pair<int64_t, int64_t>>> ListUses(Transaction& tx, const char* owner_kind) {
  Result<Rows> rows = tx.Query(
      "SELECT owner_id, affiliate_id FROM cms_affiliate_uses WHERE owner_kind = $1 "
      "ORDER BY owner_id, sort_order",
      {owner_kind});
  if (!rows.ok()) return rows.status();
  std::vector<std::pair<int64_t, int64_t>> uses;
  for (size_t i = 0; i < rows->size(); ++i) uses.emplace_back(rows->Int(i, 0), rows->Int(i, 1));
  return uses;
}

// Removes every link of one owner of the given kind. Replacing an owner's list means calling this
// and then AddUse once for each affiliate.
Status ClearUses(Transaction& tx, const char* owner_kind, int64_t owner_id) {
  return tx.Exec("DELETE FROM cms_affiliate_uses WHERE owner_kind = $1 AND owner_id = $2",
                 {owner_kind, owner_id});
}

// Inserts one link row. sort_order is stored as given and decides where the affiliate falls in
// ListUses; passing 0, 1, 2 … keeps the order the caller supplied.
Status AddUse(Transaction& tx, const char* owner_kind, int64_t owner_id, int64_t affiliate_id,
              int64_t sort_order) {
  return tx.Exec(
      "INSERT INTO cms_affiliate_uses (owner_kind, owner_id, affiliate_id, sort_order) "
      "VALUES ($1, $2, $3, $4)",
      {owner_kind, owner_id, affiliate_id, sort_order});
}

// Removes every link row that points at this affiliate, across all owner kinds and owners.
Status ClearUsesOfAffiliate(Transaction& tx, int64_t affiliate_id) {
  return tx.Exec("DELETE FROM cms_affiliate_uses WHERE affiliate_id = $1", {affiliate_id});
}

}  // namespace dagamora::cloud::content_repository
