/*
 * Builds the reader in steps that depend on each other: plug-in columns are flushed, plug-in
 * definitions are read and reshaped into the store's form, the exclusion matcher is built, and all
 * of it goes into one read view. The first failing step ends the call with its own error, so a
 * caller never gets a partly built reader.
 */
#include "export/export_reader.h"

#include "analysis/finding_catalogue.h"
#include "store/crawl_file_io.h"
#include "store/crawl_read_view.h"

namespace quarnel::exporting {

namespace {

// 0 is error and 2 is improvement; every other number, 1 included, falls to notice, so an unknown
// number still gets a label.
std::string_view kind_label(std::uint8_t kind) {
  return analysis::issue_kind_label(kind == 0   ? analysis::FindingKind::error
                                    : kind == 2 ? analysis::FindingKind::improvement
                                                : analysis::FindingKind::notice);
}

std::string_view priority_label(std::uint8_t priority) {
  return analysis::priority_label(priority == 2   ? analysis::FindingPriority::high
                                  : priority == 1 ? analysis::FindingPriority::medium
                                                  : analysis::FindingPriority::low);
}

}  // namespace

core::Result<std::unique_ptr<store::CrawlReader>, core::CoreError> open_export_reader(ExportCrawl& crawl) {
  if (auto flushed = crawl.flush_plugin_columns(); !flushed) return core::fail(std::move(flushed).error());
  auto defs = crawl.plugin_finding_definitions();
  if (!defs) return core::fail(std::move(defs).error());
  std::map<std::string, store::FindingDefinition> definitions;
  for (const PluginFindingDef& d : *defs) {
    // emplace keeps the first definition when two share an id.
    definitions.emplace(d.id, store::FindingDefinition{d.description, d.fix, std::string(kind_label(d.kind)),
                                                       std::string(priority_label(d.priority))});
  }
  auto matcher = crawl_exclusion_matcher(crawl);
  if (!matcher) return core::fail(std::move(matcher).error());
  std::unique_ptr<store::CrawlReader> reader = std::make_unique<store::CrawlReadView>(
      std::make_shared<store::CrawlFileIo>(crawl.file()),
      std::make_shared<const ExclusionMatcher>(std::move(*matcher)), std::move(definitions),
      analysis::catalogue_for_store());
  return reader;
}

}  // namespace quarnel::exporting
