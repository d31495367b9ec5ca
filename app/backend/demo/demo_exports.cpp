// The demo's file operations and refusals: a tab's rows to a file, the
// AI-fix prompt of one URL, the URL list of a file the user picks, the
// plug-in list, and the exports only the live backend can write.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_page_record.h"
#include "app/backend/tab_export_columns.h"
#include "app/i18n/translate.h"
#include "app/ui/cell_text.h"
#include "core/encoding/utf8.h"
#include "crawler/url_list.h"
#include "export/ai_fix.h"
#include "export/format_name.h"
#include "export/table_writer.h"

namespace quarnel::app::demo {

Failable<std::uint64_t> DemoBackend::export_tab(const std::string& filter_id, const std::string& path) {
  GridQuery query;
  query.filter = filter_id;
  const RowList rows = demo_row_list(query);
  const std::uint64_t n = loaded_page_count();
  const FilterDefinition* def = find_demo_filter(filter_id);
  // A filter id outside the catalog ends the export here, before a file is written.
  if (!def) return core::fail(std::string("Unknown filter"));
  const std::vector<std::uint8_t> columns = tab_export_columns(def->tab);
  LinkFigures figures = LinkFigures::all;
  {
    // The grid's rule: a figure the analysis has not computed is no value.
    std::lock_guard lock(core_->state_mutex);
    // Copied under the lock, so the writing below runs without it and uses one set of figures for
    // the whole file.
    figures = demo_link_figures(core_->state);
  }
  exporting::Table table;
  table.header = export_column_titles(columns);
  // The rows are made one at a time as the writer asks for them, so a large tab is never held in
  // memory as finished cells. The lambda captures by value and does not depend on this function's
  // locals.
  table.rows = std::make_unique<exporting::StreamedRows>([rows, n, columns, figures](const exporting::RowSink& sink) {
    for (std::uint32_t page : *rows) {
      const core::PageRecord record = demo_page_record(page, n);
      exporting::Row row;
      row.reserve(columns.size());
      for (std::uint8_t c : columns) {
        // An empty cell keeps "not computed" apart from a real 0.
        row.push_back(link_figure_missing(figures, c) ? exporting::Cell()
                                                      : exporting::Cell::TextOrEmpty(ui::format_cell_value(record, c)));
      }
      // The first failed write ends the loop, and its error comes back through write_table.
      if (auto written = sink(std::move(row)); !written) return written;
    }
    return exporting::WriteStatus{};
  });
  // The format follows from the path the caller gave; there is no separate choice of it.
  const auto written = exporting::write_table(path, exporting::export_format_of_path(path), table);
  if (!written) return core::fail(written.error().message);
  // Counts data rows only, without the header.
  return static_cast<std::uint64_t>(rows->size());
}

Failable<std::string> DemoBackend::ai_fix_prompt(const std::string& url) {
  // Uses the findings of the detail panel, so the prompt covers what the panel lists for this URL.
  // A URL without a panel gets a translated error.
  const auto panel = url_detail_panel(url);
  if (!panel) {
    const TextArg args[] = {arg("url", url)};
    return core::fail(translate("app.export.ai_fix_no_data", std::nullopt, args).str());
  }
  std::vector<exporting::FindingGroup> groups;
  for (const UrlFindingRef& line : panel->findings) {
    exporting::FindingGroup group;
    group.id = line.id;
    group.detail = line.detail;
    // The prompt is about a single URL, so each finding stands for one.
    group.url_count = 1;
    // A finding whose id the catalog does not know still goes in, with its id and detail but
    // without title, texts or rating.
    if (const FilterDefinition* def = find_demo_filter(line.id)) {
      group.title = std::string(def->name);
      group.description = std::string(def->description);
      group.fix = std::string(def->fix);
      group.kind = static_cast<std::uint8_t>(def->kind);
      group.impact = static_cast<std::uint8_t>(def->priority);
    }
    groups.push_back(std::move(group));
  }
  return exporting::ai_fix_instructions(url, groups);
}

Failable<ExportOutcome> DemoBackend::export_ai_fix_bundle(const std::string&) {
  // The arguments are ignored and no file is touched; the caller gets a translated message to
  // show.
  return core::fail(translate("app.export.ai_fix_unavailable").str());
}

Failable<std::vector<std::string>> DemoBackend::load_url_list(const std::string& path) {
  // The file is real even with demo data: the one reader of URL lists.
  auto urls = crawler::read_url_list(path);
  if (!urls) return core::fail(urls.error().to_string());
  // Moves the list out of the result, which avoids copying every address.
  return std::move(*urls);
}

std::vector<PluginRow> DemoBackend::list_plugins() {
  std::lock_guard lock(core_->state_mutex);
  // Returns a copy made under the lock, so the caller can read it while another thread switches a
  // plug-in.
  return core_->state.plugins;
}

void DemoBackend::set_plugin_enabled(const std::string& plugin_id, bool enabled) {
  std::lock_guard lock(core_->state_mutex);
  for (PluginRow& plugin : core_->state.plugins) {
    // Changes the flag in the demo state only; an unknown id leaves the list as it is.
    if (plugin.id == plugin_id) {
      plugin.enabled = enabled;
      return;
    }
  }
}

std::string DemoBackend::reload_plugins() { return "Demo plugins reloaded"; }

Failable<PluginTab> DemoBackend::plugin_tabs(const std::string&) {
  return core::fail(std::string("The demo backend has no plugin tabs"));
}

std::string DemoBackend::plugins_dir() { return std::string(kDemoDataDir) + "/plugins"; }

Failable<ExportOutcome> DemoBackend::bulk_export(const core::BulkExport&, const std::string&) {
  // Like the report and sitemap calls below, this fails whatever the arguments, so callers take
  // their normal error path.
  return core::fail(std::string("Bulk exports need the live backend"));
}

Failable<ExportOutcome> DemoBackend::report(const core::Report&, core::Format, const std::string&) {
  return core::fail(std::string("Reports need the live backend"));
}

Failable<ExportOutcome> DemoBackend::generate_sitemap(const core::SitemapOptions&, const std::string&) {
  return core::fail(std::string("Sitemaps need the live backend"));
}

}  // namespace quarnel::app::demo
