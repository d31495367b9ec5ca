#include "export/reports/crawl_summary.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/finding_catalogue.h"
#include "core/export_options/export_ids.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

std::string mime_type_of(const core::PageRecord& record) {
  if (!record.fetch.content_type) return {};
  std::string_view type = *record.fetch.content_type;
  type = type.substr(0, type.find(';'));
  return core::text::ascii_lower(core::text::trim_white_space(type));
}

bool tally_crawl_summary(CrawlSummaryTally& tally, const UrlSet& error_urls,
                         const core::PageRecord& record) {
  ++tally.urls_discovered;
  const std::uint16_t status = shown_status(record);
  ++tally.status_code_counts[status];
  ++tally.status_class_counts[std::string(status_class(status))];
  if (record.blocked_by_robots) ++tally.disallowed_by_robots;
  if (!record.is_internal) {
    ++tally.external_urls;
    return true;
  }
  ++tally.internal_urls;
  tally.deepest_level = std::max(tally.deepest_level, record.depth);
  ++tally.crawl_depth_counts[record.depth];
  ++tally.resource_type_counts[std::string(resource_type_label(record.resource_type))];
  if (std::string mime = mime_type_of(record); !mime.empty()) ++tally.mime_type_counts[std::move(mime)];
  if (record.resource_type == core::ResourceType::html) {
    ++tally.html_pages;
    if (!error_urls.empty() && error_urls.contains(record.url)) ++tally.html_pages_with_errors;
  }
  if (record.indexability == core::Indexability::non_indexable) {
    ++tally.non_indexable_pages;
    ++tally.indexability_counts[{"Non-indexable", indexability_reason_label(record.indexability_reason)}];
  } else {
    ++tally.indexable_pages;
    ++tally.indexability_counts[{"Indexable", ""}];
  }
  if (record.in_sitemap) ++tally.listed_in_sitemap;
  tally.internal_size += record.fetch.size_bytes;
  if (record.fetch.response_ms != 0) {
    tally.response_time_sum += record.fetch.response_ms;
    ++tally.response_time_count;
  }
  return true;
}

namespace {

std::uint8_t kind_number(analysis::FindingKind kind) { return static_cast<std::uint8_t>(kind); }
std::uint8_t priority_number(analysis::FindingPriority p) { return static_cast<std::uint8_t>(p); }

RowTable summary_table(const CrawlSummaryTally& t, std::uint64_t hits, std::uint64_t urls_with_findings,
                       const std::optional<std::uint8_t>& score,
                       const std::optional<std::pair<std::uint64_t, std::uint64_t>>& health) {
  RowTable table({"Metric", "Value"});
  table.push_pair("URLs discovered", count_cell(t.urls_discovered));
  table.push_pair("Internal URLs", count_cell(t.internal_urls));
  table.push_pair("External URLs", count_cell(t.external_urls));
  table.push_pair("HTML pages", count_cell(t.html_pages));
  table.push_pair("Indexable pages", count_cell(t.indexable_pages));
  table.push_pair("Non-indexable pages", count_cell(t.non_indexable_pages));
  table.push_pair("Disallowed by robots.txt", count_cell(t.disallowed_by_robots));
  table.push_pair("Listed in sitemap", count_cell(t.listed_in_sitemap));
  table.push_pair("Deepest level", count_cell(t.deepest_level));
  Cell average;
  if (t.response_time_count > 0) {
    const double ms = std::round(static_cast<double>(t.response_time_sum) / static_cast<double>(t.response_time_count));
    average = Cell::Float(ms / 1000.0);
  }
  table.push_pair("Average Response Time (s)", std::move(average));
  table.push_pair("Internal size (bytes)", count_cell(t.internal_size));
  table.push_pair("Findings (total hits)", count_cell(hits));
  table.push_pair("URLs with findings", count_cell(urls_with_findings));
  if (score && health) {
    table.push_pair("Health Score", count_cell(*score));
    table.push_pair("HTML pages with errors", count_cell(health->second));
  } else {
    Cell computed;
    if (t.html_pages > 0) {
      const double share = static_cast<double>(t.html_pages - t.html_pages_with_errors) * 100.0 /
                           static_cast<double>(t.html_pages);
      computed = Cell::Int(static_cast<std::int64_t>(std::round(share)));
    }
    table.push_pair("Health Score", std::move(computed));
    table.push_pair("HTML pages with errors", count_cell(t.html_pages_with_errors));
  }
  return table;
}

RowTable http_status_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [cls, count] : t.status_class_counts) {
    groups.push_back({Row{Cell::Text(cls), Cell(), Cell()}, count});
    for (const auto& [code, code_count] : t.status_code_counts) {
      if (status_class(code) != cls) continue;
      groups.push_back({Row{Cell(), Cell::Int(code), status_text_cell(code)}, code_count});
    }
  }
  return share_table({"Response", "Status Code", "Status"}, std::move(groups), t.urls_discovered);
}

RowTable content_types_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [label, count] : t.resource_type_counts) {
    groups.push_back({Row{Cell::Text("Resource Type"), Cell::TextOrEmpty(label)}, count});
  }
  for (const auto& [mime, count] : t.mime_type_counts) {
    groups.push_back({Row{Cell::Text("Content Type"), Cell::TextOrEmpty(mime)}, count});
  }
  return share_table({"Group", "Value"}, std::move(groups), t.internal_urls);
}

RowTable indexability_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [key, count] : t.indexability_counts) {
    groups.push_back({Row{Cell::TextOrEmpty(key.first), Cell::TextOrEmpty(key.second)}, count});
  }
  return share_table({"Indexability", "Reason"}, std::move(groups), t.internal_urls);
}

RowTable depth_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [depth, count] : t.crawl_depth_counts) groups.push_back({Row{count_cell(depth)}, count});
  return share_table({"Crawl depth"}, std::move(groups), t.internal_urls);
}

// Distinct URLs per finding id, viewing the texts of the findings read.
using UrlsById = std::map<std::string_view, std::unordered_set<std::string_view>>;

RowTable findings_table(store::CrawlReader& reader, const UrlsById& by_id) {
  std::vector<std::pair<const std::string_view*, std::size_t>> order;
  for (const auto& [id, urls] : by_id) order.emplace_back(&id, urls.size());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  RowTable table({"Finding ID", "Tab", "Finding", "Kind", "Impact", "URLs"});
  for (const auto& [id, count] : order) {
    const std::string text(*id);
    Row row{Cell::TextOrEmpty(text)};
    if (const analysis::FilterDef* def = analysis::find_filter(text)) {
      row.push_back(Cell::Text(std::string(core::tab_label(def->tab))));
      row.push_back(Cell::TextOrEmpty(std::string(def->name)));
      row.push_back(Cell::Text(std::string(finding_kind_label(kind_number(def->kind)))));
      row.push_back(Cell::Text(std::string(finding_priority_label(priority_number(def->priority)))));
    } else if (auto plugin = reader.finding_definition(text)) {
      const std::string_view description = core::text::trim_white_space(plugin->description);
      row.push_back(Cell::Text("Plugins"));
      row.push_back(Cell::Text(description.empty() ? text : std::string(description)));
      row.push_back(plugin_definition_label(plugin->kind));
      row.push_back(plugin_definition_label(plugin->priority));
    } else {
      row.insert(row.end(), 4, Cell());
    }
    row.push_back(count_cell(count));
    table.push(std::move(row));
  }
  return table;
}

}  // namespace

ReportResult crawl_summary_report(store::CrawlReader& reader) {
  auto findings = reader.all_findings();
  if (!findings) return core::fail(std::move(findings).error());
  std::vector<const store::Finding*> kept;
  UrlSet error_urls;
  for (const store::Finding& f : *findings) {
    const analysis::FilterDef* def = analysis::find_filter(f.issue_id);
    if (def && !def->is_finding) continue;
    kept.push_back(&f);
    if (def && def->kind == analysis::FindingKind::error) error_urls.insert(f.url);
  }
  CrawlSummaryTally tally;
  auto walked = reader.all_page_records(
      [&](const core::PageRecord& record) { return tally_crawl_summary(tally, error_urls, record); });
  if (!walked) return core::fail(std::move(walked).error());
  UrlsById by_id;
  std::unordered_set<std::string_view> all_urls;
  for (const store::Finding* f : kept) {
    by_id[f->issue_id].insert(f->url);
    all_urls.insert(f->url);
  }
  auto score = reader.health_score();
  if (!score) return core::fail(std::move(score).error());
  auto health = reader.health_page_counts();
  if (!health) return core::fail(std::move(health).error());

  ReportTables tables;
  tables.push_back(ReportTable::from_rows(
      "Summary", summary_table(tally, kept.size(), all_urls.size(), *score, *health)));
  tables.push_back(ReportTable::from_rows("HTTP status", http_status_table(tally)));
  tables.push_back(ReportTable::from_rows("Content Types", content_types_table(tally)));
  tables.push_back(ReportTable::from_rows("Indexability", indexability_table(tally)));
  tables.push_back(ReportTable::from_rows("Crawl depth", depth_table(tally)));
  tables.push_back(ReportTable::from_rows("Findings", findings_table(reader, by_id)));
  return tables;
}

}  // namespace quarnel::exporting
