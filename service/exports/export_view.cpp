/*
 * Builds the read view of one open crawl in two steps that can each fail: compiling the exclusion
 * patterns, then reading the plug-in finding definitions. The first error is returned and no view
 * is made.
 */
#include "service/exports/export_view.h"

#include "analysis/finding_catalogue.h"
#include "service/service_state.h"

namespace quarnel::service {

ServiceResult<IssueExcludeFilter> Service::build_issue_exclude_filter(const OpenCrawl& crawl) const {
  std::vector<std::string> patterns;
  {
    // The patterns are copied so that the settings lock is released before they are compiled with
    // the crawl's own.
    std::shared_lock lock(inner_->settings_mutex);
    patterns = inner_->settings.issue_exclude_patterns;
  }
  return issue_exclude_filter(patterns, crawl.file->shared_config()->issue_exclude_url_patterns);
}

ServiceResult<std::shared_ptr<ExportCrawlView>> Service::export_view(
    const std::shared_ptr<OpenCrawl>& crawl) const {
  auto filter = build_issue_exclude_filter(*crawl);
  if (!filter) return core::fail(std::move(filter).error());
  auto definitions = plugin_issue_definitions(*crawl->plugin_data);
  if (!definitions) return core::fail(ServiceError::from_core(definitions.error()));
  return std::make_shared<ExportCrawlView>(crawl->io, std::make_shared<IssueExcludeFilter>(std::move(*filter)),
                                           std::move(*definitions), analysis::catalogue_for_store());
}

}  // namespace quarnel::service
