/*
 * Connects the crawl's hooks to the analyses: response rules and record completion for single
 * pages, the site analyses once the crawl is complete. Completion draws on start URL keys that
 * pages share through a cache behind a mutex.
 */
#include "analysis/page_hooks.h"

#include "analysis/page_completion.h"
#include "analysis/rules/check_response_rules.h"

namespace quarnel::analysis {

std::vector<store::Finding> RulesPageHooks::on_page(const core::PageRecord& record,
                                                    const core::CrawlConfig& config) {
  return check_response_rules(record, config);
}

std::shared_ptr<const StartUrlKeys> RulesPageHooks::start_url_keys_of(const core::CrawlConfig& config) {
  // The lock covers both the check and the build, so pages arriving together do not build the keys
  // twice. Callers get a shared pointer, which keeps their keys alive if the cache is replaced
  // meanwhile.
  std::lock_guard lock(start_urls_mutex_);
  if (!start_urls_ || keyed_list_ != &config.start_urls || start_urls_->size() > config.start_urls.size()) {
    start_urls_ = start_url_keys(config);
    keyed_list_ = &config.start_urls;
  }
  return start_urls_;
}

std::vector<std::uint8_t> RulesPageHooks::complete_page(core::PageRecord& record,
                                                       const core::CrawlConfig& config) {
  return complete_page_record(record, start_url_keys_of(config));
}

core::Result<void, core::CoreError> RulesPageHooks::on_crawl_complete(
    store::CrawlReader& reader, crawler::CrawlStore& store, const core::CrawlConfig& config,
    const crawler::AnalysisProgressFn& progress, std::stop_token stop) {
  return run_site_analyses(reader, store, config, progress, std::move(stop));
}

}  // namespace quarnel::analysis
