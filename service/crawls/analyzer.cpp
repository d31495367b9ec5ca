#include "service/crawls/analyzer.h"

#include <set>

#include <spdlog/spdlog.h>

#include "analysis/site/analysis_stop.h"
#include "crawler/crawl_store.h"
#include "crawler/deferred_index_build.h"
#include "store/crawl_reader.h"

namespace quarnel::service {

namespace {

PluginIssueDef definition_of(const plugins::PluginIssue& issue, const std::string& plugin_id) {
  return PluginIssueDef{issue.id,
                        plugin_id,
                        static_cast<std::uint8_t>(issue.kind),
                        static_cast<std::uint8_t>(issue.impact),
                        issue.description,
                        issue.fix};
}

// The crawl's plug-in data store as the crawl-end hooks read it back.
class DataColumns final : public plugins::StoredColumns {
 public:
  explicit DataColumns(PluginData& data) : data_(data) {}
  std::optional<core::json::Value> column(const std::string& plugin_id, const std::string& url,
                                          const std::string& column) const override {
    auto stored = data_.stored_columns(url, plugin_id);
    if (!stored || !*stored) return std::nullopt;
    const core::json::Value* value = (*stored)->find(column);
    if (!value) return std::nullopt;
    return *value;
  }

 private:
  PluginData& data_;
};

}  // namespace

std::vector<store::Finding> ServiceAnalyzer::check_page(const core::PageRecord& record,
                                                        const core::CrawlConfig& config) {
  std::vector<store::Finding> findings = rules_.on_page(record, config);
  for (plugins::PageHookResult& result : host_->page_pass(record, config)) {
    if (result.error) {
      spdlog::debug("plugin on_page failed: {} plugin={} url={}", *result.error, result.plugin, record.url);
      continue;
    }
    for (const plugins::PluginIssue& issue : result.issues) {
      data_->store_issue_def(definition_of(issue, result.plugin));
      // A finding of a page hook is about the page, whatever URL it names.
      findings.push_back(store::Finding{issue.id, record.url, issue.detail});
    }
    if (!result.columns.empty()) data_->record_columns(record.url, result.plugin, result.columns);
  }
  return findings;
}

void ServiceAnalyzer::before_pages_stored() {
  // A failed write keeps the rows for the next batch; the pages go on.
  if (auto persisted = data_->persist_columns(); !persisted) {
    spdlog::warn("plugin data flush failed: {}", persisted.error().to_string());
  }
}

core::Result<void, core::CoreError> ServiceAnalyzer::after_crawl(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                                 const core::CrawlConfig& config,
                                                                 const crawler::AnalysisProgressFn& progress,
                                                                 std::stop_token stop) {
  if (auto analysed = rules_.on_crawl_complete(reader, store, config, progress, stop); !analysed) return analysed;
  if (stop.stop_requested()) return core::fail(analysis::analysis_stopped());
  progress("plugins", 95.0f);
  // The page hooks' columns are written first, so that the crawl-end hooks
  // can read them back.
  if (auto flushed = data_->flush_columns(); !flushed) {
    spdlog::warn("plugin data flush failed: {}", flushed.error().to_string());
  }
  // The findings' URL index is built while the crawl-end hooks run: they read
  // pages and links, never findings, and the writer lock holds their own
  // findings back until it stands. A failed build is left to the caller,
  // which builds whatever is still missing and reports it.
  std::future<crawler::StoreCall<void>> index = crawler::build_deferred_indexes_aside(store, true);
  const DataColumns columns(*data_);
  std::vector<store::Finding> findings;
  std::vector<std::string> ids;
  std::set<std::string> seen;
  std::vector<plugins::CrawlHookResult> results = host_->crawl_complete_pass(reader, &columns, stop);
  if (index.valid()) {
    if (auto built = index.get(); !built) spdlog::debug("findings index build failed: {}", built.error().to_string());
  }
  // Some hooks were cut off: none of the pass's findings are written, so
  // that the pass run again later replaces the last whole pass's findings.
  if (stop.stop_requested()) return core::fail(analysis::analysis_stopped());
  for (const plugins::CrawlHookResult& result : results) {
    if (result.error) {
      spdlog::warn("plugin on_crawl_complete failed: {} plugin={}", *result.error, result.plugin);
      continue;
    }
    for (const plugins::PluginIssue& issue : result.issues) {
      // A finding needs the page it is about: without one the issue adds
      // nothing, and its definition does not replace the first one stored
      // for its id (one that differs is logged).
      if (!issue.url) {
        data_->note_issue_def(definition_of(issue, result.plugin));
        continue;
      }
      data_->store_issue_def(definition_of(issue, result.plugin));
      if (seen.insert(issue.id).second) ids.push_back(issue.id);
      findings.push_back(store::Finding{issue.id, *issue.url, issue.detail});
    }
  }
  if (!ids.empty()) {
    store::CrawlWriter* writer = store.as_writer();
    if (!writer) return core::fail(core::CoreError::storage("the crawl store cannot be written"));
    // The findings of exactly these ids are replaced, each id cleared once;
    // ids that merely begin with one of them keep theirs.
    auto replaced = writer->replace_findings_of_ids(ids, findings);
    if (!replaced) return core::fail(std::move(replaced).error());
  }
  if (auto flushed = data_->flush_columns(); !flushed) {
    spdlog::warn("plugin data flush failed: {}", flushed.error().to_string());
  }
  progress("plugins", 100.0f);
  return {};
}

}  // namespace quarnel::service
