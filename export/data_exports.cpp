/*
 * Runs the exports by preparing folders, choosing a reader and handing both to a builder or
 * exporter that produces the content. A failed step ends the export with its error, except for the
 * health refresh ahead of a report. Bulk exports and reports go through the export reader, while
 * sitemaps and cards read the crawl file directly. Only the card export stores something about
 * itself, once its files are written.
 */
#include "export/data_exports.h"

#include "core/encoding/utf8.h"
#include "export/crawl_overview.h"
#include "export/export_reader.h"
#include "export/output_file.h"
#include "export/page_files.h"
#include "export/table_writer.h"
#include "store/cards.h"
#include "store/crawl_file_access.h"
#include "store/crawl_file_io.h"

namespace quarnel::exporting {

core::Result<ExportResult, core::CoreError> run_bulk_export(ExportCrawl& crawl, ReportBuilders& builders,
                                                            const core::BulkExport& kind,
                                                            const std::filesystem::path& path, Format format) {
  auto reader = open_export_reader(crawl);
  if (!reader) return core::fail(std::move(reader).error());
  if (is_page_file_kind(kind.id)) {
    if (auto made = create_folders(path); !made) return core::fail(std::move(made).error());
    auto written = builders.write_index_csv(**reader, kind.id, path);
    if (!written) return core::fail(std::move(written).error());
    return ExportResult{{path}, *written};
  }
  // Only the parent is created, since the last part of the path is the file that write_table
  // makes.
  if (auto made = create_parent_folders(path); !made) return core::fail(std::move(made).error());
  // The reader is declared before the table and so outlives it; rows still fetched through the
  // reader stay readable until write_table is done.
  auto table = builders.build_bulk_table(**reader, kind);
  if (!table) return core::fail(std::move(table).error());
  auto written = write_table(path, format, *table);
  if (!written) return core::fail(std::move(written).error());
  return ExportResult{{path}, written->rows};
}

core::Result<ExportResult, core::CoreError> run_report(ExportCrawl& crawl, ReportBuilders& builders,
                                                       const core::Report& report,
                                                       const std::filesystem::path& folder, Format format) {
  (void)compute_crawl_overview(crawl);  // only keeps the stored health record current
  // Opened after the refresh, so a successful refresh is already stored when the builder reads.
  auto reader = open_export_reader(crawl);
  if (!reader) return core::fail(std::move(reader).error());
  // The writer makes the folder once the report is built: a report that
  // fails (a path to a URL the crawl never saw) leaves no empty folder.
  auto files = builders.write_report(**reader, report, format, folder, WriteOptions{});
  if (!files) return core::fail(std::move(files).error());
  ExportResult result{std::move(*files), 0};
  // For other reports the analysis state is not read and analysis_pending keeps its default.
  if (report.id == core::ReportId::crawl_summary || report.id == core::ReportId::orphan_pages) {
    auto analysed = crawl.file()->analysis_done();
    if (!analysed) return core::fail(std::move(analysed).error());
    result.analysis_pending = !*analysed;
  }
  return result;
}

core::Result<std::vector<std::filesystem::path>, core::CoreError> run_generate_sitemap(
    ExportCrawl& crawl, ReportBuilders& builders, const core::SitemapOptions& options,
    const std::filesystem::path& folder) {
  // A folder that cannot be made ends the call before the builder runs.
  if (auto made = create_folders(folder); !made) return core::fail(std::move(made).error());
  store::CrawlFileIo reader(crawl.file());
  return builders.write_sitemaps(reader, options, folder);
}

core::Result<CardsExportSummary, core::CoreError> run_card_export(ExportCrawl& crawl, CardExporter& exporter,
                                                                  core::CardsExportOptions options,
                                                                  const std::filesystem::path& folder,
                                                                  const std::atomic<bool>& stop) {
  auto config = crawl.crawl_config();
  if (!config) return core::fail(std::move(config).error());
  // options is this function's own copy, so the caller's lists stay as they were. Each list is
  // filled separately: with an empty include list and .ads as the exclude list, only the include
  // list comes from the configuration. The same completed copy is exported with and then stored.
  if (options.content_include.empty()) options.content_include = config->content_include_selectors;
  if (options.content_exclude.empty()) options.content_exclude = config->content_exclude_selectors;
  store::CrawlFileIo reader(crawl.file());
  auto summary = exporter.export_cards(reader, options, folder, stop);
  // A cancelled or failed export returns here, before either meta value is touched.
  if (!summary) return core::fail(std::move(summary).error());
  std::string folder_text;
  // A native path may hold bytes that are not UTF-8. These become replacement characters, so the
  // stored text can differ from the folder's real name, which the exporter was given unchanged.
  core::append_utf8_with_replacement(folder.native(), folder_text);
  store::CrawlFileAccess access(crawl.file());
  if (auto stored = store::set_card_meta(access, std::string(core::kCardSettingLastExport), folder_text); !stored) {
    return core::fail(std::move(stored).error());
  }
  if (auto stored = store::set_card_meta(access, std::string(core::kCardSettingExportOptions),
                                         core::write_cards_export_options_json(options));
      !stored) {
    return core::fail(std::move(stored).error());
  }
  return summary;
}

}  // namespace quarnel::exporting
