/*
 * Turns the text of the export options into core::ExportSpec values. build_export_items walks the
 * option lists in a fixed order, sends tab entries through resolve_tab_filter and other names
 * through the two parsers, and stops at the first error, so a caller gets a full list or none.
 * Both parsers rest on parse_name, which tries the enum values one by one against their keys. The
 * same two counts bound the parsers and the name lists quoted in error texts. No state is kept
 * between calls.
 */
#include "cli/commands/export_items.h"

#include <algorithm>

#include "cli/commands/tab_filter.h"
#include "core/text/ascii.h"

namespace quarnel::cli {
namespace {

// Counts ids from 0 up to this enumerator, so it has to stay the last one: an id placed after it
// would be neither parsed nor listed.
constexpr std::size_t kBulkExportCount = static_cast<std::size_t>(core::BulkExportId::screenshots) + 1;
constexpr std::size_t kReportCount = static_cast<std::size_t>(core::ReportId::crawl_path) + 1;

// The result is a view into the caller's characters and is valid only as long as they are. Blank
// text gives an empty view.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// The id whose key the name spells, taking a URL exactly when one is given.
template <class Id, std::size_t Count>
std::optional<std::pair<Id, std::string>> parse_name(std::string_view text,
                                                     std::string_view (*key)(Id)) {
  text = trim(text);
  std::string_view name = text;
  std::optional<std::string> argument;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    argument = std::string(text.substr(colon + 1));
  }
  // Only the name is normalised, "Link-Graph" becoming "link_graph"; the URL keeps its case and
  // hyphens.
  std::string normal = core::text::ascii_lower(trim(name));
  std::replace(normal.begin(), normal.end(), '-', '_');
  for (std::size_t i = 0; i < Count; ++i) {
    const Id id = static_cast<Id>(i);
    // Both sides must agree, so "link_graph:x" and a bare "inlinks_of" fail just as an unknown key
    // does.
    if (key(id) == normal && core::needs_url(id) == argument.has_value()) {
      return std::pair<Id, std::string>{id, argument.value_or("")};
    }
  }
  return std::nullopt;
}

}  // namespace

// The cast goes by number: both enums must list the formats in the same order, or another format
// is picked without any error.
core::Format format_of(ExportFormatArg format) { return static_cast<core::Format>(format); }

std::vector<std::string> bulk_export_names() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kBulkExportCount; ++i) {
    const auto id = static_cast<core::BulkExportId>(i);
    // This skip shapes the offered list only; parse_name makes no such exception.
    if (id == core::BulkExportId::all_outlinks || core::needs_url(id)) continue;
    names.emplace_back(core::bulk_export_key(id));
  }
  // The loop drops ids that need a URL, so their forms are added by hand, and a new one has to be
  // added here too.
  names.emplace_back("inlinks_of:<url>");
  names.emplace_back("outlinks_of:<url>");
  return names;
}

std::vector<std::string> report_names() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kReportCount; ++i) {
    const auto id = static_cast<core::ReportId>(i);
    if (!core::needs_url(id)) names.emplace_back(core::report_key(id));
  }
  names.emplace_back("crawl_path:<url>");
  return names;
}

core::Result<core::BulkExport, CliError> parse_bulk_export_name(std::string_view text) {
  if (auto parsed = parse_name<core::BulkExportId, kBulkExportCount>(text, core::bulk_export_key)) {
    return core::BulkExport{parsed->first, parsed->second};
  }
  return core::fail(CliError::plain("unknown bulk export '" + std::string(trim(text)) +
                                    "'. Available: " + joined(bulk_export_names())));
}

core::Result<core::Report, CliError> parse_report_name(std::string_view text) {
  if (auto parsed = parse_name<core::ReportId, kReportCount>(text, core::report_key)) {
    return core::Report{parsed->first, parsed->second};
  }
  return core::fail(CliError::plain("unknown report '" + std::string(trim(text)) +
                                    "'. Available: " + joined(report_names())));
}

core::Result<std::vector<core::ExportSpec>, CliError> build_export_items(const ExportOpts& options) {
  std::vector<core::ExportSpec> items;
  const auto request = [&](core::ExportKind kind, core::Format format) {
    core::ExportSpec spec;
    spec.kind = std::move(kind);
    spec.format = format;
    spec.dir = options.out.string();
    spec.csv_bom = false;
    items.push_back(std::move(spec));
  };
  const core::Format format = format_of(options.export_format);
  for (const std::string& entry : options.export_) {
    std::optional<std::string> tab;
    std::optional<std::string> filter;
    // The colon is looked for before the dot, so "internal:internal.html" splits into tab and
    // filter, while "page_titles.missing" is a filter whose tab must be worked out.
    if (const auto colon = entry.find(':'); colon != std::string::npos) {
      tab = entry.substr(0, colon);
      // With nothing after the colon the filter stays unset: "links:" means the same as "links".
      if (colon + 1 < entry.size()) filter = entry.substr(colon + 1);
    } else if (entry.find('.') != std::string::npos) {
      filter = entry;
    } else {
      tab = entry;
    }
    auto resolved = resolve_tab_filter(tab, filter);
    if (!resolved) return core::fail(std::move(resolved).error());
    request(core::TabExport{resolved->tab, resolved->filter}, format);
  }
  for (const std::string& name : options.bulk_export) {
    auto bulk = parse_bulk_export_name(name);
    if (!bulk) return core::fail(std::move(bulk).error());
    request(*bulk, format);
  }
  for (const std::string& name : options.report) {
    auto report = parse_report_name(name);
    if (!report) return core::fail(std::move(report).error());
    request(*report, format);
  }
  // The sitemap is XML whatever format the other exports use.
  if (options.sitemap) request(core::SitemapOptions{}, core::Format::xml);
  return items;
}

}  // namespace quarnel::cli
