#include "service/crawls/crawl_handle.h"

namespace quarnel::service {

store::StoreResult<void> CrawlHandle::flush_plugin_columns() { return crawl_->plugin_data->flush_columns(); }

store::StoreResult<std::vector<exporting::PluginFindingDef>> CrawlHandle::plugin_finding_definitions() {
  auto defs = crawl_->plugin_data->select_issue_defs();
  if (!defs) return core::fail(std::move(defs).error());
  std::vector<exporting::PluginFindingDef> out;
  for (const auto& d : *defs) out.push_back({d.id, d.plugin_id, d.kind, d.priority, d.description, d.fix});
  return out;
}

std::vector<std::string> CrawlHandle::settings_exclude_patterns() {
  return service_.settings().issue_exclude_patterns;
}

core::Result<core::CrawlConfig, core::CoreError> CrawlHandle::crawl_config() { return crawl_->file->config(); }

}  // namespace quarnel::service
