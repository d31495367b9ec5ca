// The report and bulk-export builders that the service's export operations
// reach through their seam: the bulk tables, the page-file sets, the reports
// and the sitemaps of this layer, given the crawl file behind the readers
// they are handed (for the HTML and screenshots kept beside the records, and
// for decoding records on a few threads).
#pragma once

#include <memory>

#include "export/data_exports.h"
#include "store/crawl_file.h"

namespace quarnel::exporting {

class CrawlReportBuilders : public ReportBuilders {
 public:
  // `file` may be null: page files then lack stored HTML and screenshots,
  // and sitemaps decode on the calling thread.
  explicit CrawlReportBuilders(std::shared_ptr<store::CrawlFile> file) : file_(std::move(file)) {}

  core::Result<Table, core::CoreError> build_bulk_table(store::CrawlReader& reader,
                                                        const core::BulkExport& kind) override;
  core::Result<std::uint64_t, core::CoreError> write_index_csv(store::CrawlReader& reader, core::BulkExportId kind,
                                                               const std::filesystem::path& folder) override;
  core::Result<std::vector<std::filesystem::path>, core::CoreError> write_report(
      store::CrawlReader& reader, const core::Report& report, Format format, const std::filesystem::path& folder,
      const WriteOptions& options) override;
  core::Result<std::vector<std::filesystem::path>, core::CoreError> write_sitemaps(
      store::CrawlReader& reader, const core::SitemapOptions& options, const std::filesystem::path& folder) override;

 private:
  std::shared_ptr<store::CrawlFile> file_;
};

}  // namespace quarnel::exporting
