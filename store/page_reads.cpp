// Writing page records into the buffer and reading stored records and HTML.
#include "core/encoding/utf8.h"
#include "store/codec.h"
#include "store/crawl_file.h"
#include "store/page_blob.h"

namespace quarnel::store {

StoreResult<void> CrawlFile::write_page(const core::PageRecord& record) {
  auto page = prepare_page(record, store_html());
  if (!page) return core::fail(std::move(page).error());
  return buffer_page(std::move(*page));
}

StoreResult<void> CrawlFile::write_links(std::span<const core::Link> links) {
  if (links.empty()) return {};
  std::vector<PendingLink> copies;
  copies.reserve(links.size());
  for (const core::Link& link : links) copies.push_back(pending_link(link));
  return buffer_links(std::move(copies));
}

StoreResult<std::optional<core::PageRecord>> CrawlFile::page_record(std::string_view url) {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query =
      (*connection)->cached("SELECT b.data FROM urls u JOIN page_blobs b ON b.id=u.id WHERE u.url=?1");
  if (!query) return core::fail(storage_error(query.error()));
  QUARNEL_TRY_STORE((*query)->bind(1, url));
  auto row = (*query)->step();
  if (!row) return core::fail(storage_error(row.error()));
  if (!*row) return std::optional<core::PageRecord>();
  auto record = decode_page_record((*query)->column_blob(0));
  if (!record) return core::fail(std::move(record).error());
  return std::optional<core::PageRecord>(std::move(*record));
}

StoreResult<void> CrawlFile::all_page_blobs(
    const std::function<bool(std::vector<std::uint8_t> blob)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->prepare("SELECT data FROM page_blobs ORDER BY id");
  if (!query) return core::fail(storage_error(query.error()));
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    if ((*query)->column_type(0) != sqlite::SQLITE_BLOB_TYPE) {
      return core::fail(StoreError::storage("page record is not stored as a blob"));
    }
    if (!visitor((*query)->column_blob(0))) return {};
  }
}

StoreResult<void> CrawlFile::all_page_records(
    const std::function<bool(core::PageRecord)>& visitor) {
  StoreResult<void> decoded;
  auto walked = all_page_blobs([&](std::vector<std::uint8_t> blob) {
    auto record = decode_page_record(blob);
    if (!record) {
      decoded = core::fail(std::move(record).error());
      return false;
    }
    return visitor(std::move(*record));
  });
  if (!decoded) return decoded;
  return walked;
}

StoreResult<StoredHtml> decode_stored_html(const EncodedHtml& encoded) {
  StoredHtml html;
  if (encoded.body) {
    auto body = decode_blob(*encoded.body);
    if (!body) return core::fail(std::move(body).error());
    html.body = std::move(*body);
  }
  if (encoded.rendered) {
    auto rendered = decode_blob(*encoded.rendered);
    if (!rendered) return core::fail(std::move(rendered).error());
    std::string text(rendered->begin(), rendered->end());
    if (!core::is_valid_utf8(text)) {
      return core::fail(StoreError::storage("rendered HTML is not valid UTF-8"));
    }
    html.rendered = std::move(text);
  }
  return html;
}

namespace {

// The (body, rendered) columns of a page_html row from `first` on.
EncodedHtml encoded_html(sqlite::Statement& row, int first) {
  EncodedHtml html;
  if (!row.column_is_null(first)) html.body = row.column_blob(first);
  if (!row.column_is_null(first + 1)) html.rendered = row.column_blob(first + 1);
  return html;
}

}  // namespace

StoreResult<std::optional<CrawlFile::StoredHtml>> CrawlFile::page_html(std::string_view url) {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->cached(
      "SELECT h.body, h.rendered FROM urls u JOIN page_html h ON h.id=u.id WHERE u.url=?1");
  if (!query) return core::fail(storage_error(query.error()));
  QUARNEL_TRY_STORE((*query)->bind(1, url));
  auto row = (*query)->step();
  if (!row) return core::fail(storage_error(row.error()));
  if (!*row) return std::optional<StoredHtml>();
  auto html = decode_stored_html(encoded_html(**query, 0));
  if (!html) return core::fail(std::move(html).error());
  return std::optional<StoredHtml>(std::move(*html));
}

StoreResult<void> CrawlFile::all_page_blobs_with_html(
    const std::function<bool(std::vector<std::uint8_t> blob, std::optional<EncodedHtml> html)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->prepare(
      "SELECT b.data, h.body, h.rendered, h.id IS NOT NULL FROM page_blobs b LEFT JOIN page_html h ON h.id=b.id "
      "ORDER BY b.id");
  if (!query) return core::fail(storage_error(query.error()));
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    if ((*query)->column_type(0) != sqlite::SQLITE_BLOB_TYPE) {
      return core::fail(StoreError::storage("page record is not stored as a blob"));
    }
    std::optional<EncodedHtml> html;
    if ((*query)->column_int64(3) != 0) html = encoded_html(**query, 1);
    if (!visitor((*query)->column_blob(0), std::move(html))) return {};
  }
}

StoreResult<std::optional<core::SiteFacts>> CrawlFile::site_facts() {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, core::kMetaSiteFacts);
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<core::SiteFacts>();
  return core::read_stored_site_facts(**text);
}

StoreResult<void> CrawlFile::set_site_facts(const core::SiteFacts& facts) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return put_meta(writer->connection(), core::kMetaSiteFacts, core::write_site_facts_json(facts));
}

StoreResult<std::optional<core::HealthRecord>> CrawlFile::health_score() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, core::kMetaHealthScore);
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<core::HealthRecord>();
  return core::read_stored_health_record(**text);
}

StoreResult<void> CrawlFile::set_health_score(const core::HealthRecord& record) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return put_meta(writer->connection(), core::kMetaHealthScore,
                  core::write_health_record_json(record));
}

}  // namespace quarnel::store
