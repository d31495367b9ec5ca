/*
 * Builds one exclusion matcher from two pattern sources; a failed configuration read is dropped
 * here, so just the overload called below can return an error.
 */
#include "export/export_crawl.h"

namespace quarnel::exporting {

core::Result<ExclusionMatcher, core::CoreError> crawl_exclusion_matcher(ExportCrawl& crawl) {
  std::optional<std::vector<std::string>> crawl_patterns;
  if (auto config = crawl.crawl_config()) crawl_patterns = std::move(config->issue_exclude_url_patterns);
  return crawl_exclusion_matcher(crawl.settings_exclude_patterns(), crawl_patterns);
}

}  // namespace quarnel::exporting
