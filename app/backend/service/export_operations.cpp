// Files written from the crawl on screen: a tab or filter, the bulk data
// sets, the reports, the sitemaps, the AI-fix prompt and package; and the
// broken-link and link-opportunity side tabs, read straight from the crawl
// file.
#include "app/backend/broken_link_table.h"
#include "app/backend/filter_order.h"
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "export/ai_fix.h"
#include "export/format_name.h"
#include "service/exports/export_operations.h"
#include "store/crawl_file_access.h"
#include "store/link_figures.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace {

// Upper limit on the rows export_broken_links asks for in one read. It bounds the step of that
// loop, not the size of the exported table.
constexpr std::uint64_t kSideTablePage = 100000;

// Keeps the files in the order the service gave them and leaves the notes empty; a caller with
// something to explain, as report has, adds its note afterwards.
ExportOutcome outcome_of(const std::vector<fs::path>& files, std::uint64_t rows) {
  ExportOutcome out;
  out.rows = rows;
  for (const fs::path& file : files) out.files.push_back(file.string());
  return out;
}

}  // namespace

// The file format follows from the path, and only the row count goes back to the caller. With no
// crawl id to work on, the call fails before anything is asked of the service.
Failable<std::uint64_t> ServiceBackend::export_tab(const std::string& filter_id, const std::string& path) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  const auto* def = find_filter_in_tab_order(filter_id);
  // An id that the tab order doesn't know, the empty one included, falls back to the Internal tab.
  const core::Tab tab = def ? def->tab : core::Tab::internal;
  std::optional<std::string> filter;
  // No filter means the whole tab: "internal.all" leaves it unset, while "internal.html" is passed
  // on and narrows the rows.
  if (!filter_id.empty() && !filter_id.ends_with(".all")) filter = filter_id;
  auto written = impl_->run(service::export_tab(impl_->service, *id, tab, filter,
                                                exporting::export_format_of_path(path), fs::path(path)));
  if (!written) return core::fail(service_error_text(written.error()));
  return written->rows;
}

Failable<ExportOutcome> ServiceBackend::bulk_export(const core::BulkExport& which, const std::string& path) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto written = impl_->run(service::bulk_export(impl_->service, *id, which, fs::path(path),
                                                 exporting::export_format_of_path(path)));
  if (!written) return core::fail(service_error_text(written.error()));
  return outcome_of(written->files, written->rows);
}

// The format is an argument here because the destination is a folder, which has no file name to
// take it from.
Failable<ExportOutcome> ServiceBackend::report(const core::Report& report, core::Format format,
                                               const std::string& folder) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto written = impl_->run(service::run_report(impl_->service, *id, report, fs::path(folder), format));
  if (!written) return core::fail(service_error_text(written.error()));
  ExportOutcome outcome = outcome_of(written->files, written->rows);
  // Orphans are pages without inlinks; before the analysis every page has
  // none counted, so the report holds its header only and says why.
  if (report.id == core::ReportId::orphan_pages) {
    // The note is an extra: with no store at hand, or when its figures can't be read, the report
    // already written still counts as a success and goes back without it.
    if (auto file = impl_->current_store()) {
      const auto figures = file->link_figures();
      if (figures && !store::has_figure(*figures, store::LinkFigure::inlinks)) {
        outcome.notes.push_back(translate("app.export.orphans_pending").str());
      }
    }
  }
  return outcome;
}

Failable<ExportOutcome> ServiceBackend::generate_sitemap(const core::SitemapOptions& options,
                                                         const std::string& folder) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto written = impl_->run(service::generate_sitemap(impl_->service, *id, options, fs::path(folder)));
  if (!written) return core::fail(service_error_text(written.error()));
  return outcome_of(written->files, written->rows);
}

Failable<std::string> ServiceBackend::ai_fix_prompt(const std::string& url) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  // The service's findings of one URL carry exactly the prompt's material:
  // the definitions' texts and the details merged per finding.
  auto findings = impl_->run(impl_->service.findings_of_url(*id, url));
  if (!findings) return core::fail(service_error_text(findings.error()));
  std::vector<exporting::FindingGroup> groups;
  groups.reserve(findings->size());
  // The findings are a local result used once, so the loop takes them by mutable reference and
  // moves their texts out; they must not be read after it.
  for (service::UrlFinding& finding : *findings) {
    exporting::FindingGroup group;
    group.id = std::move(finding.id);
    group.title = std::move(finding.label);
    group.description = std::move(finding.description);
    group.fix = std::move(finding.fix);
    group.detail = std::move(finding.detail);
    group.kind = finding.kind;
    // The finding's priority is what the prompt's group calls impact.
    group.impact = finding.priority;
    groups.push_back(std::move(group));
  }
  // A URL without findings is no error: the text is then built from an empty list of groups.
  return exporting::ai_fix_instructions(url, groups);
}

Failable<ExportOutcome> ServiceBackend::export_ai_fix_bundle(const std::string& path) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto package = impl_->run(service::export_ai_fix_bundle(impl_->service, *id, fs::path(path)));
  if (!package) return core::fail(service_error_text(package.error()));
  return outcome_of(package->files, package->rows);
}

// --- Broken links and link opportunities ------------------------------------------------

store::BrokenLinkPage ServiceBackend::broken_links(const store::BrokenLinkQuery& query, std::uint64_t offset,
                                                   std::uint64_t limit) {
  // The side tabs have no error to return. No open file gives an empty page silently; a failed
  // read gives an empty page too, but also pushes a notice so the user can tell the two apart.
  auto file = impl_->current_store();
  if (!file) return {};
  store::CrawlFileAccess access(file);
  // The export below pages through this same broken_order object, so a change to it affects both
  // the tab and the exported file.
  auto page = impl_->broken_order.page(access, query, offset, limit);
  if (!page) {
    impl_->push_notice(true, impl_->error_text(service::ServiceError::from_core(page.error())));
    return {};
  }
  return std::move(*page);
}

store::BrokenLinkCounts ServiceBackend::broken_links_count() {
  auto file = impl_->current_store();
  if (!file) return {};
  store::CrawlFileAccess access(file);
  auto counts = store::broken_link_counts(access);
  // A failed count reads as zeros and pushes no notice, unlike a failed page.
  return counts ? *counts : store::BrokenLinkCounts{};
}

Failable<std::uint64_t> ServiceBackend::export_broken_links(const store::BrokenLinkQuery& query,
                                                            const std::string& path) {
  auto file = impl_->current_store();
  if (!file) return core::fail(no_crawl_open_text());
  store::CrawlFileAccess access(file);
  // All rows are gathered in memory before the writer is called, so a read that fails midway
  // returns its error with nothing written to the path.
  std::vector<store::BrokenLinkRow> rows;
  // The rows gathered so far are the next offset. For 250,000 rows the reads start at 0, 100,000
  // and 200,000, and the last brings 50,000 and reaches the total.
  for (;;) {
    auto page = impl_->broken_order.page(access, query, rows.size(), kSideTablePage);
    if (!page) return core::fail(impl_->error_text(service::ServiceError::from_core(page.error())));
    // Ends the loop when a page brings nothing although the total promises more; without it the
    // same offset would be asked for again endlessly. An empty table also leaves here and is still
    // handed to the writer.
    if (page->rows.empty()) break;
    rows.insert(rows.end(), std::make_move_iterator(page->rows.begin()), std::make_move_iterator(page->rows.end()));
    if (rows.size() >= page->total) break;
  }
  return write_broken_link_table(rows, path);
}

store::LinkOpportunityPage ServiceBackend::link_opportunities(const store::LinkOpportunityQuery& query,
                                                              std::uint64_t offset, std::uint64_t limit) {
  auto file = impl_->current_store();
  if (!file) return {};
  store::CrawlFileAccess access(file);
  // Follows the same contract as broken_links, but the query goes straight to the store, with no
  // order object kept between calls.
  auto page = store::link_opportunities(access, query, offset, limit);
  if (!page) {
    impl_->push_notice(true, impl_->error_text(service::ServiceError::from_core(page.error())));
    return {};
  }
  return std::move(*page);
}

std::uint64_t ServiceBackend::link_opportunities_count() {
  auto file = impl_->current_store();
  if (!file) return 0;
  store::CrawlFileAccess access(file);
  auto count = store::link_opportunity_count(access);
  // The sign is checked before the cast, since a count of -1 would turn into
  // 18,446,744,073,709,551,615. A failed count gives 0 as well.
  return count && *count > 0 ? static_cast<std::uint64_t>(*count) : 0;
}

}  // namespace quarnel::app
