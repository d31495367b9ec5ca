/*
 * Forwards the calls of the export seam to the functions of this layer that do the work. Page
 * files and sitemaps also get the crawl file, as a bare pointer that file_ goes on owning; bulk
 * tables and reports get the reader alone.
 */
#include "export/reports/crawl_report_builders.h"

#include "export/bulk/bulk_exports.h"
#include "export/reports/report_writer.h"
#include "export/sitemaps/sitemap_writer.h"

namespace quarnel::exporting {

core::Result<Table, core::CoreError> CrawlReportBuilders::build_bulk_table(store::CrawlReader& reader,
                                                                           const core::BulkExport& kind) {
  // The qualified name matters: the bare one would find this member first and call itself without
  // end.
  return exporting::build_bulk_table(reader, kind);
}

core::Result<std::uint64_t, core::CoreError> CrawlReportBuilders::write_index_csv(
    store::CrawlReader& reader, core::BulkExportId kind, const std::filesystem::path& folder) {
  // Lent for the call, and null when the builder was made without a file.
  auto written = export_page_files(reader, kind, folder, file_.get());
  if (!written) return core::fail(std::move(written).error());
  return written->written;
}

core::Result<std::vector<std::filesystem::path>, core::CoreError> CrawlReportBuilders::write_report(
    store::CrawlReader& reader, const core::Report& report, Format format, const std::filesystem::path& folder,
    const WriteOptions& options) {
  return exporting::write_report(reader, report, format, folder, options);
}

core::Result<std::vector<std::filesystem::path>, core::CoreError> CrawlReportBuilders::write_sitemaps(
    store::CrawlReader& reader, const core::SitemapOptions& options, const std::filesystem::path& folder) {
  return exporting::write_sitemaps(reader, options, folder, std::nullopt, file_.get());
}

}  // namespace quarnel::exporting
