/*
 * Turns a report id into tables and those tables into files. `build_report` only picks the builder
 * for the id, and `write_report` calls it before it touches the disk, so an unknown URL or a
 * failed query leaves no folder behind. Streamed tables fetch their rows while they are written,
 * which means a read error can still appear in the write step and `reader` has to stay alive until
 * then. File names come from the report's label, sheet names from the tables.
 */
#include "export/reports/report_writer.h"

#include "export/output_file.h"
#include "export/reports/chain_reports.h"
#include "export/reports/crawl_path.h"
#include "export/reports/crawl_summary.h"
#include "export/reports/hreflang_reports.h"
#include "export/reports/inventories.h"
#include "export/reports/page_content_reports.h"
#include "export/table_writer.h"
#include "export/xlsx_book.h"
#include "store/typed_page_key.h"

namespace quarnel::exporting {

namespace {

// Wraps a single table so that its builder fits the list result. The table is moved in with
// push_back because the elements of a braced list can only be copied.
ReportResult one(ReportTable table) {
  ReportTables tables;
  tables.push_back(std::move(table));
  return tables;
}

}  // namespace

ReportResult build_report(store::CrawlReader& reader, const core::Report& report, const core::Thresholds& limits) {
  using core::ReportId;
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when an id is added. Each case returns.
  switch (report.id) {
    case ReportId::crawl_summary: return crawl_summary_report(reader);
    case ReportId::redirect_map:
    case ReportId::redirect_hops:
    case ReportId::redirect_canonical_paths:
    case ReportId::redirects_ending_in_errors:
    case ReportId::canonical_hops:
    case ReportId::canonicals_to_non_indexable: return chain_report(reader, report.id);
    case ReportId::hreflang_every_tag:
    case ReportId::hreflang_broken_targets:
    case ReportId::hreflang_targets_not_linked:
    case ReportId::hreflang_missing_return_tags:
    case ReportId::hreflang_return_language_mismatch:
    case ReportId::hreflang_return_non_canonical:
    case ReportId::hreflang_return_noindex:
    case ReportId::hreflang_invalid_codes:
    case ReportId::hreflang_duplicate_language:
    case ReportId::hreflang_no_self_tag:
    case ReportId::hreflang_non_canonical_page:
    case ReportId::hreflang_no_x_default: return hreflang_report(reader, report.id);
    case ReportId::mixed_content: return one(mixed_content_report(reader));
    case ReportId::snippet_lengths: return one(snippet_lengths_report(reader, limits));
    case ReportId::orphan_pages: return one(orphan_pages_report(reader));
    case ReportId::structured_data: return structured_data_report(reader);
    case ReportId::browser_console: return one(browser_console_report(reader));
    case ReportId::response_header_inventory: return response_header_inventory(reader);
    case ReportId::cookie_inventory: return cookie_inventory(reader);
    // The one case that reads `report.url`. The typed address must resolve to a page key first;
    // when it does not, that error is returned and no path is looked up.
    case ReportId::crawl_path: {
      auto key = store::typed_page_key(reader, report.url);
      if (!key) return core::fail(std::move(key).error());
      auto table = crawl_path_table(reader, *key);
      if (!table) return core::fail(std::move(table).error());
      return one(ReportTable::from_rows(std::string(core::report_label(report.id)), std::move(*table)));
    }
  }
  // Reached only when the id holds a value that none of the cases names.
  return core::fail(core::CoreError::config("unknown report"));
}

std::filesystem::path report_file_path(const std::filesystem::path& folder, std::string_view stem, Format format) {
  return export_file_path(folder, stem, format);
}

core::Result<std::vector<std::filesystem::path>, core::CoreError> write_report(
    store::CrawlReader& reader, const core::Report& report, Format format, const std::filesystem::path& folder,
    const WriteOptions& options) {
  // The limits are fixed here, so a caller who needs others has to use `build_report` directly.
  auto built = build_report(reader, report, report_thresholds());
  if (!built) return core::fail(std::move(built).error());
  const std::string stem = file_slug(core::report_label(report.id));
  if (auto made = create_folders(folder); !made) return core::fail(std::move(made).error());
  std::vector<std::filesystem::path> paths;
  if (format == Format::xlsx) {
    const auto path = report_file_path(folder, stem, Format::xlsx);
    auto book = XlsxBook::create(path, options.max_rows_per_sheet);
    if (!book) return core::fail(std::move(book).error());
    // Sheets are added in table order. An error returns before `save_workbook`, so no path is
    // reported for an unfinished book.
    for (ReportTable& table : *built) {
      if (auto added = append_table_sheets(**book, table.name, table.table); !added) {
        return core::fail(std::move(added).error());
      }
    }
    if (auto saved = save_workbook(**book); !saved) return core::fail(std::move(saved).error());
    paths.push_back(path);
    return paths;
  }
  for (ReportTable& table : *built) {
    // A lone table takes the report's stem and its own name is dropped. With several, the table's
    // slug keeps the files apart: "crawl_summary" and "HTTP status" give
    // "crawl_summary_http_status".
    const std::string file_stem = built->size() == 1 ? stem : stem + "_" + file_slug(table.name);
    const auto path = report_file_path(folder, file_stem, format);
    if (auto written = write_table(path, format, table.table, options); !written) {
      return core::fail(std::move(written).error());
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace quarnel::exporting
