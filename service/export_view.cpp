#include "service/export_view.h"

#include "service/service_state.h"

namespace quarnel::service {

namespace {

// Until the finding catalogue is linked in, no id is known as a plain filter:
// every finding row counts as a finding, which is what the crawl file holds.
class NoPlainFilters final : public store::FindingCatalogue {
 public:
  bool is_plain_filter(std::string_view) const override { return false; }
};

}  // namespace

std::shared_ptr<const store::FindingCatalogue> service_finding_catalogue_handle() {
  static const auto catalogue = std::make_shared<const NoPlainFilters>();
  return catalogue;
}

const store::FindingCatalogue& service_finding_catalogue() { return *service_finding_catalogue_handle(); }

ServiceResult<IssueExcludeFilter> Service::build_issue_exclude_filter(const OpenCrawl& crawl) const {
  std::vector<std::string> patterns;
  {
    std::shared_lock lock(inner_->settings_mutex);
    patterns = inner_->settings.issue_exclude_patterns;
  }
  return IssueExcludeFilter::create(merge_exclude_patterns(patterns, crawl.file->config().issue_exclude_url_patterns));
}

ServiceResult<std::shared_ptr<ExportCrawlView>> Service::export_view(
    const std::shared_ptr<OpenCrawl>& crawl) const {
  auto filter = build_issue_exclude_filter(*crawl);
  if (!filter) return core::fail(std::move(filter).error());
  auto definitions = plugin_issue_definitions(*crawl->plugin_data);
  if (!definitions) return core::fail(ServiceError::from_core(definitions.error()));
  return std::make_shared<ExportCrawlView>(crawl->io, std::make_shared<IssueExcludeFilter>(std::move(*filter)),
                                           std::move(*definitions), service_finding_catalogue_handle());
}

}  // namespace quarnel::service
