/*
 * Carries out an export preset in two phases. The first walks the items in order: page-file sets
 * go to disk at once, while tabs, bulk tables and reports are built and held in memory. The second
 * writes the held tables, either as sheets of one workbook or as one file each under a unique
 * stem. Any error ends the run and is returned in place of the path list.
 */
#include "export/runner/export_runner.h"

#include <set>

#include "export/bulk/bulk_exports.h"
#include "export/export_helpers.h"
#include "export/output_file.h"
#include "export/page_files.h"
#include "export/reports/report_writer.h"
#include "export/tab_table.h"
#include "export/table_writer.h"
#include "export/xlsx_book.h"

namespace quarnel::exporting {

// Searches from the right, so "A: B: C" gives "C"; the 2 skips the colon and the space.
std::string report_sheet_name(std::string_view label) {
  const std::size_t at = label.rfind(": ");
  return std::string(at == std::string_view::npos ? label : label.substr(at + 2));
}

namespace {

// A finished table waiting to be written. Both names are settled at build time because the item is
// no longer at hand later: the stem serves separate files, the sheet name serves a workbook.
struct PendingTable {
  std::string file_stem;
  std::string sheet_name;
  Table table;
};

}  // namespace

core::Result<std::vector<std::filesystem::path>, core::CoreError> run_export(store::CrawlReader& reader,
                                                                             const core::ExportPreset& spec,
                                                                             const std::filesystem::path& folder,
                                                                             store::CrawlFile* pages) {
  // Has to come first, as sub-folders and tables are placed inside. It also means that a run whose
  // build fails still leaves the folder behind.
  if (auto made = create_folders(folder); !made) return core::fail(std::move(made).error());
  std::vector<std::filesystem::path> result;
  std::vector<PendingTable> pending;
  for (const core::ExportItem& item : spec.items) {
    if (const auto* tab = std::get_if<core::TabExport>(&item)) {
      const std::string label = core::export_item_title(item);
      auto table = build_tab_table(reader, tab->tab, tab->filter, pages);
      if (!table) return core::fail(std::move(table).error());
      pending.push_back({file_slug(label), label, std::move(*table)});
    } else if (const auto* bulk = std::get_if<core::BulkExport>(&item)) {
      const std::string label(core::bulk_export_label(bulk->id));
      if (is_page_file_kind(bulk->id)) {
        const std::filesystem::path sub = folder / file_slug(label);
        auto written = export_page_files(reader, bulk->id, sub, pages);
        if (!written) return core::fail(std::move(written).error());
        // Listed right away, while tables wait in `pending`; this is why page-file folders precede
        // tables in the result whatever the item order.
        result.push_back(sub);
        continue;
      }
      auto table = build_bulk_table(reader, *bulk);
      if (!table) return core::fail(std::move(table).error());
      pending.push_back({file_slug(label), label, std::move(*table)});
    } else {
      // Takes whatever is neither a tab nor a bulk export to be a report. std::get throws on
      // another alternative, so a new kind of item needs its own branch above.
      const auto& report = std::get<core::Report>(item);
      const std::string label(core::report_label(report.id));
      auto tables = build_report(reader, report, report_thresholds());
      if (!tables) return core::fail(std::move(tables).error());
      // One table is named after the report alone. With several, each stem joins report and table
      // name, and the sheet takes the table's own name, as with "Summary" and "Types".
      if (tables->size() == 1) {
        pending.push_back({file_slug(label), report_sheet_name(label), std::move(tables->front().table)});
      } else {
        for (ReportTable& t : *tables) {
          pending.push_back({file_slug(label) + "_" + file_slug(t.name), t.name, std::move(t.table)});
        }
      }
    }
  }
  // With only page-file sets requested, this return prevents an empty workbook.
  if (pending.empty()) return result;
  WriteOptions options;
  options.csv_bom = spec.csv_bom;
  if (spec.format == Format::xlsx) {
    const auto path = report_file_path(folder, spec.name, Format::xlsx);
    auto book = XlsxBook::create(path, options.max_rows_per_sheet);
    if (!book) return core::fail(std::move(book).error());
    for (PendingTable& p : pending) {
      if (auto added = append_table_sheets(**book, p.sheet_name, p.table); !added) {
        return core::fail(std::move(added).error());
      }
    }
    if (auto saved = save_workbook(**book); !saved) return core::fail(std::move(saved).error());
    // Added only once the save has succeeded, so a listed workbook is a complete one.
    result.push_back(path);
    return result;
  }
  std::set<std::string> used;
  for (PendingTable& p : pending) {
    std::string stem = p.file_stem;
    // Each try starts again from the original stem, so three "internal" tables become internal,
    // internal_2 and internal_3. Numbered stems enter `used` too, so a later table whose own stem
    // is internal_2 moves on to internal_2_2.
    for (int n = 2; used.contains(stem); ++n) stem = p.file_stem + "_" + std::to_string(n);
    used.insert(stem);
    const auto path = report_file_path(folder, stem, spec.format);
    if (auto written = write_table(path, spec.format, p.table, options); !written) {
      return core::fail(std::move(written).error());
    }
    result.push_back(path);
  }
  return result;
}

}  // namespace quarnel::exporting
