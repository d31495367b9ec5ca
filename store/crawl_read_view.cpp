/*
 * Filters a crawl's findings by excluded URL and answers plug-in definitions from a map, which
 * definitions_map builds from a source.
 */
#include "store/crawl_read_view.h"

#include "store/plugin_definitions.h"

namespace quarnel::store {

StoreResult<std::vector<Finding>> CrawlReadView::all_findings() {
  STORE_TRY(findings, crawl_->all_findings());
  if (!exclusions_ || exclusions_->empty()) return std::move(findings);
  std::vector<Finding> kept;
  kept.reserve(findings.size());
  for (Finding& f : findings) {
    // Without a catalogue no finding counts as a plain filter, so each one is tested against the
    // exclusions.
    const bool plain = catalogue_ && catalogue_->is_plain_filter(f.issue_id);
    if (plain || !exclusions_->matches(f.url)) kept.push_back(std::move(f));
  }
  return kept;
}

std::optional<FindingDefinition> CrawlReadView::finding_definition(const std::string& id) {
  auto it = definitions_.find(id);
  if (it == definitions_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, FindingDefinition> definitions_map(const PluginDefinitionSource& source) {
  std::map<std::string, FindingDefinition> out;
  // When an id comes twice, emplace keeps the first definition.
  for (auto& entry : source.finding_definitions()) out.emplace(entry.id, entry.definition);
  return out;
}

}  // namespace quarnel::store
