/*
 * Fills the parts a page record lacks from the crawl file, just before a page-file set writes
 * them. The kind decides what is fetched: HTML through the crawl file's own page_html, the
 * screenshot through a query here. Content the record already holds is kept, content the file
 * lacks is no error, and a failed read goes back to the caller.
 */
#include "export/bulk/page_file_content.h"

#include "store/query_support.h"

namespace quarnel::exporting {

namespace {

store::StoreResult<std::optional<core::Bytes>> stored_screenshot(store::CrawlFile& file, const std::string& url) {
  // Pending writes go out first, so that the read connection can see them.
  STORE_CHECK(file.flush_pending());
  STORE_TRY(connection, file.read_connection());
  auto query = connection->cached("SELECT s.png FROM urls u JOIN page_screens s ON s.id=u.id WHERE u.url=?1");
  if (!query) return core::fail(store::to_store_error(query.error()));
  QUARNEL_TRY_STORE((*query)->bind(1, std::string_view(url)));
  auto row = (*query)->step();
  if (!row) return core::fail(store::to_store_error(row.error()));
  if (!*row || (*query)->column_is_null(0)) return std::optional<core::Bytes>();
  return std::optional<core::Bytes>((*query)->column_blob(0));
}

}  // namespace

store::StoreResult<void> load_page_file_content(store::CrawlFile& file, core::BulkExportId kind,
                                                core::PageRecord& record) {
  using core::BulkExportId;
  if (kind == BulkExportId::saved_html || kind == BulkExportId::rendered_html ||
      kind == BulkExportId::markdown_copy) {
    // Either part counts as loaded, and then neither is replaced.
    if (!record.fetch.body.empty() || record.fetch.rendered_html) return {};
    STORE_TRY(html, file.page_html(record.url));
    if (html) {
      record.fetch.body = std::move(html->body);
      record.fetch.rendered_html = std::move(html->rendered);
    }
  } else if (kind == BulkExportId::screenshots && !record.fetch.screenshot_png) {
    STORE_TRY(png, stored_screenshot(file, record.url));
    record.fetch.screenshot_png = std::move(png);
  }
  return {};
}

}  // namespace quarnel::exporting
