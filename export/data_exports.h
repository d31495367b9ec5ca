// The blocking bodies of the service's bulk export, report and sitemap
// operations, and of the card export job. The builders of bulk tables,
// multi-file exports, reports, sitemaps and card files sit behind seams that
// the layers building them implement.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/core_error.h"
#include "core/export_options/cards_export_options.h"
#include "core/export_options/export_ids.h"
#include "core/export_options/sitemap_options.h"
#include "core/result.h"
#include "export/export_crawl.h"
#include "export/tab_export.h"
#include "export/table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// The report and bulk-export builders.
class ReportBuilders {
 public:
  virtual ~ReportBuilders() = default;
  // A table kind (positions 0 to 17): the table; nothing written yet.
  virtual core::Result<Table, core::CoreError> build_bulk_table(store::CrawlReader& reader,
                                                                const core::BulkExport& kind) = 0;
  // A page-file kind (positions 18 to 22): its files and "_index.csv" in
  // `folder`; the number of page files written.
  virtual core::Result<std::uint64_t, core::CoreError> write_index_csv(store::CrawlReader& reader,
                                                                       core::BulkExportId kind,
                                                                       const std::filesystem::path& folder) = 0;
  // The report's files in `folder`, in the order written.
  virtual core::Result<std::vector<std::filesystem::path>, core::CoreError> write_report(
      store::CrawlReader& reader, const core::Report& report, Format format, const std::filesystem::path& folder,
      const WriteOptions& options) = 0;
  // The sitemap files in `folder`, in the order written.
  virtual core::Result<std::vector<std::filesystem::path>, core::CoreError> write_sitemaps(
      store::CrawlReader& reader, const core::SitemapOptions& options, const std::filesystem::path& folder) = 0;
};

// Table kinds write one file at `path`; page-file kinds make `path` a folder
// of page files (the format plays no part). `rows` counts the data rows, or
// the page files written.
core::Result<ExportResult, core::CoreError> run_bulk_export(ExportCrawl& crawl, ReportBuilders& builders,
                                                            const core::BulkExport& kind,
                                                            const std::filesystem::path& path, Format format);

// Brings the stored health record up to date first (its failure is dropped),
// then writes the report into `folder`; `rows` is 0.
core::Result<ExportResult, core::CoreError> run_report(ExportCrawl& crawl, ReportBuilders& builders,
                                                       const core::Report& report,
                                                       const std::filesystem::path& folder, Format format);

// Through the crawl file's own reader: plug-in findings and exclusion
// patterns play no part in sitemaps.
core::Result<std::vector<std::filesystem::path>, core::CoreError> run_generate_sitemap(
    ExportCrawl& crawl, ReportBuilders& builders, const core::SitemapOptions& options,
    const std::filesystem::path& folder);

// The result of writing a crawl's card files.
struct CardsExportSummary {
  std::uint64_t cards = 0;
  std::uint64_t files = 0;
  std::uint64_t feed_rows = 0;
  std::uint64_t skipped = 0;
  friend bool operator==(const CardsExportSummary&, const CardsExportSummary&) = default;
};

// The writer of a crawl's card files; it gives the Other error "cancelled"
// when it finds `stop` set.
class CardExporter {
 public:
  virtual ~CardExporter() = default;
  virtual core::Result<CardsExportSummary, core::CoreError> export_cards(
      store::CrawlReader& reader, const core::CardsExportOptions& options, const std::filesystem::path& folder,
      const std::atomic<bool>& stop) = 0;
};

inline constexpr std::string_view kCardsCancelled = "cancelled";

// The card export job: empty content selector lists taken from the crawl's
// configuration, the cards exported, then the folder and the completed
// options stored as the card meta values "last_export" and
// "export_options" (only after a successful export).
core::Result<CardsExportSummary, core::CoreError> run_card_export(ExportCrawl& crawl, CardExporter& exporter,
                                                                  core::CardsExportOptions options,
                                                                  const std::filesystem::path& folder,
                                                                  const std::atomic<bool>& stop);

}  // namespace quarnel::exporting
