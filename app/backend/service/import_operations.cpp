// Data files and server logs imported into the loaded crawl, and the rows,
// counts and bot hits the crawl screen's side tabs read back. Operations
// that feed a tab hide their failures behind an empty answer; those the
// user started report them.
#include "app/backend/import_preview.h"
#include "app/backend/service/service_backend_impl.h"
#include "core/text/unicode.h"
#include "store/crawl_file_access.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace {

// A null file and a failed read both give an empty list, so callers cannot tell them from a source
// without columns.
std::vector<store::ImportColumn> columns_of(const std::shared_ptr<store::CrawlFile>& file, const std::string& source) {
  if (!file) return {};
  store::CrawlFileAccess access(file);
  auto columns = store::import_columns(access, source);
  return columns ? std::move(*columns) : std::vector<store::ImportColumn>{};
}

}  // namespace

Failable<ImportPreview> ServiceBackend::preview_import_file(const std::string& path) {
  std::optional<std::string> origin;
  // The origin comes from the first start address, trimmed. Without a loaded configuration or a
  // start address it stays none, and the file is previewed all the same.
  if (auto loaded = loaded_crawl_config(); loaded && !loaded->second.start_urls.empty()) {
    origin = url_origin(core::text::trim_white_space(loaded->second.start_urls.front()));
  }
  return read_import_preview(path, origin);
}

// Both the lack of a loaded crawl and a failed import reach the caller as text, and no notice is
// pushed.
Failable<service::ImportReport> ServiceBackend::import_data(const std::string& path, const std::string& name,
                                                            std::optional<std::size_t> url_column,
                                                            std::optional<std::size_t> priority_column) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto report = impl_->run(impl_->service.import_data(*id, fs::path(path), name, url_column, priority_column));
  if (!report) return core::fail(service_error_text(report.error()));
  return std::move(*report);
}

std::vector<ImportedSourceRow> ServiceBackend::list_imported_sources() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto sources = impl_->run(impl_->service.list_import_sources(*id));
  if (!sources) return {};
  // Fetched once for all sources. If it is null, the sources are still listed with their counts,
  // only without columns.
  const auto file = impl_->current_store();
  std::vector<ImportedSourceRow> rows;
  rows.reserve(sources->size());
  for (const store::ImportSource& source : *sources) {
    // The remainder is the rows neither matched nor skipped: 100 read, 80 matched and 5 skipped
    // leave 15. The counts are subtracted as unsigned numbers, so the comparison below gives 0
    // where the sum exceeds the rows read, instead of wrapping round to a huge number.
    const std::uint64_t accounted = source.rows_matched + source.rows_skipped;
    rows.push_back({source.name, source.file, columns_of(file, source.name), source.rows_read, source.rows_matched,
                    source.rows_read > accounted ? source.rows_read - accounted : 0, source.rows_skipped});
  }
  return rows;
}

store::ImportCounts ServiceBackend::imported_counts() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto counts = impl_->run(impl_->service.import_counts(*id));
  return counts ? *counts : store::ImportCounts{};
}

// Nothing is returned, so a notice is the only sign of a failure; without a loaded crawl the call
// does nothing.
void ServiceBackend::delete_imported_source(const std::string& name) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return;
  auto done = impl_->run(impl_->service.delete_import_source(*id, name));
  if (!done) impl_->push_notice(true, impl_->error_text(done.error()));
}

Failable<ImportedRowsPage> ServiceBackend::imported_rows(const service::ImportedRowsQuery& query) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto page = impl_->run(impl_->service.imported_rows(*id, query));
  if (!page) return core::fail(service_error_text(page.error()));
  ImportedRowsPage out;
  out.rows = std::move(page->rows);
  out.total = page->total;
  // The columns are those of one named source. A query over no particular source leaves them
  // empty, as does a store that cannot be opened, while the rows and the total are returned either
  // way.
  if (query.source) out.columns = columns_of(impl_->current_store(), *query.source);
  return out;
}

std::optional<core::ImportRef> ServiceBackend::priority_column() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto column = impl_->run(impl_->service.import_priority(*id));
  // The result wraps an optional: a failed read and a crawl with no priority column both come out
  // as none.
  return column ? *column : std::nullopt;
}

void ServiceBackend::set_priority_column(const std::optional<core::ImportRef>& column) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return;
  std::optional<std::pair<std::string, std::string>> named;
  // Without a column the service is still called, with none in place of the pair, so that choice
  // reaches it instead of being skipped.
  if (column) named = std::pair{column->source, column->column};
  auto done = impl_->run(impl_->service.set_import_priority(*id, std::move(named)));
  if (!done) impl_->push_notice(true, impl_->error_text(done.error()));
}

// The progress and cancel callbacks are moved into the service call and must not be used here
// afterwards. The paths are converted into a list of their own, which leaves the caller's
// untouched.
Failable<service::LogImportResult> ServiceBackend::import_logs(const std::vector<std::string>& paths,
                                                               const std::optional<std::string>& host,
                                                               service::LogFormat format, service::LogProgress progress,
                                                               service::LogCancel cancel) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  std::vector<fs::path> files(paths.begin(), paths.end());
  auto result = impl_->run(
      impl_->service.import_logs(*id, std::move(files), format, host, std::move(progress), std::move(cancel)));
  if (!result) return core::fail(service_error_text(result.error()));
  return std::move(*result);
}

// Unlike the counts and the bot list below, this returns its failure, so the caller can tell an
// error from a page without hits.
Failable<store::BotHitPage> ServiceBackend::bot_hit_rows(const service::BotHitsQuery& query) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto page = impl_->run(impl_->service.bot_hit_rows(*id, query));
  if (!page) return core::fail(service_error_text(page.error()));
  return std::move(*page);
}

store::BotHitCounts ServiceBackend::bot_hit_counts() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto counts = impl_->run(impl_->service.bot_hit_counts(*id));
  // A failed read looks the same as a crawl without bot hits: default counts and no notice.
  return counts ? std::move(*counts) : store::BotHitCounts{};
}

std::vector<store::BotTotal> ServiceBackend::list_bots() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto bots = impl_->run(impl_->service.list_bots(*id));
  return bots ? std::move(*bots) : std::vector<store::BotTotal>{};
}

std::optional<service::LogImportResult> ServiceBackend::log_import_summary() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto summary = impl_->run(impl_->service.log_import_summary(*id));
  // The first check is for a failed call, the second for a crawl that has no summary; both give
  // none.
  if (!summary || !*summary) return std::nullopt;
  // Only the summary is filled in; the other fields of the result keep their defaults and say
  // nothing about the import.
  service::LogImportResult result;
  result.summary = std::move(**summary);
  return result;
}

void ServiceBackend::clear_log_import() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return;
  auto done = impl_->run(impl_->service.clear_log_import(*id));
  // The method returns nothing, so a failure is shown as a notice.
  if (!done) impl_->push_notice(true, impl_->error_text(done.error()));
}

}  // namespace quarnel::app
