/*
 * Builds the tables that reports consist of and turns raw values into their cells. Rows come
 * either from memory or from a producer, and both kinds end up behind the same Table, so code that
 * reads the rows need not tell them apart. The other functions keep no state: they map codes,
 * counts and optional values to labels or cells, and an absent optional gives an empty cell.
 */
#include "export/reports/report_table.h"

#include <cmath>
#include <limits>

#include "core/indexability/indexability_reason.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

ReportTable ReportTable::from_rows(std::string name, RowTable rows) {
  return ReportTable{std::move(name),
                     Table{std::move(rows.columns), std::make_unique<MemoryRows>(std::move(rows.rows))}};
}

// The producer is only stored here and supplies the rows when the table is read, so whatever it
// refers to has to live until then.
ReportTable ReportTable::streamed(std::string name, std::vector<std::string> columns,
                                  StreamedRows::Producer produce) {
  return ReportTable{std::move(name),
                     Table{std::move(columns), std::make_unique<StreamedRows>(std::move(produce))}};
}

// Starts from the defaults of core::Thresholds, so a field that is not set here keeps its default.
core::Thresholds report_thresholds() {
  core::Thresholds t;
  t.title_max_chars = 65;
  t.title_min_chars = 25;
  t.title_max_px = 600;
  t.title_min_px = 220;
  t.desc_max_chars = 160;
  t.desc_min_chars = 60;
  t.desc_max_px = 920;
  t.desc_min_px = 340;
  t.h1_max_chars = 65;
  t.h2_max_chars = 90;
  t.url_max_chars = 100;
  t.alt_max_chars = 125;
  t.low_content_words = 150;
  t.high_outlinks = 500;
  t.high_crawl_depth = 5;
  t.slow_response_ms = 1800;
  t.near_duplicate_similarity = 0.85;
  t.page_weight_kb = 3000;
  t.max_requests = 100;
  t.geo_min_h2 = 5;
  t.geo_toc_min_words = 300;
  t.geo_stale_days = 365;
  t.image_max_bytes = 153600;
  return t;
}

std::string_view status_class(std::uint16_t status) {
  // Zero lies in none of the ranges and would otherwise fall through to "5xx". Both ends of a
  // range belong to it: 299 is "2xx" and 300 is "3xx".
  if (status == 0) return "No Response";
  if (status >= 100 && status <= 199) return "1xx";
  if (status >= 200 && status <= 299) return "2xx";
  if (status >= 300 && status <= 399) return "3xx";
  if (status >= 400 && status <= 499) return "4xx";
  return "5xx";
}

std::string status_text(std::uint16_t status) {
  if (status == 0) return "No Response";
  return std::string(http_status_reason(status));
}

Cell status_text_cell(std::uint16_t status) { return Cell::TextOrEmpty(status_text(status)); }

std::string_view resource_type_label(core::ResourceType type) {
  switch (type) {
    case core::ResourceType::html: return "HTML";
    case core::ResourceType::js: return "JavaScript";
    case core::ResourceType::css: return "CSS";
    case core::ResourceType::image: return "Image";
    case core::ResourceType::pdf: return "PDF";
    case core::ResourceType::media: return "Media";
    case core::ResourceType::font: return "Font";
    case core::ResourceType::other: return "Other";
    case core::ResourceType::unknown: return "Unknown";
  }
  // Reached only by a value outside the enum. Without a default case, compilers can warn when a
  // new type has no label.
  return "Unknown";
}

std::string_view finding_kind_label(std::uint8_t kind) {
  switch (kind) {
    case 0: return "Error";
    case 1: return "Notice";
    default: return "Improvement";
  }
}

std::string_view finding_priority_label(std::uint8_t priority) {
  switch (priority) {
    case 0: return "Low";
    case 1: return "Medium";
    default: return "High";
  }
}

Cell plugin_definition_label(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"error", "Error"}, {"notice", "Notice"}, {"improvement", "Improvement"},
      {"low", "Low"},     {"medium", "Medium"}, {"high", "High"}};
  // The match is exact and minds case. A name that is not in the list is shown as it was given.
  for (const auto& [key, label] : kLabels) {
    if (key == name) return Cell::Text(std::string(label));
  }
  return Cell::TextOrEmpty(std::string(name));
}

std::string indexability_reason_label(const std::optional<std::string>& reason) {
  if (!reason || reason->empty()) return {};
  return core::indexability_reason_text(*reason);
}

double share_percent(std::uint64_t count, std::uint64_t total) {
  // Scaling by 10000 before rounding keeps two decimals: 1 of 3 gives 3333.33, rounds to 3333 and
  // returns 33.33. The total must not be zero, which share_table checks before it calls.
  const double scaled = static_cast<double>(count) * 10000.0 / static_cast<double>(total);
  return std::round(scaled) / 100.0;  // std::round goes half away from zero
}

RowTable share_table(std::vector<std::string> key_columns, std::vector<ShareGroup> groups,
                     std::uint64_t total) {
  key_columns.push_back("URLs");
  key_columns.push_back("Share (%)");
  RowTable table(std::move(key_columns));
  for (ShareGroup& group : groups) {
    Row row = std::move(group.keys);
    row.push_back(count_cell(group.count));
    row.push_back(total == 0 ? Cell() : Cell::Float(share_percent(group.count, total)));
    table.push(std::move(row));
  }
  return table;
}

Cell count_cell(std::uint64_t count) {
  // The cell takes a signed 64-bit number, so larger counts are held at its maximum instead of
  // turning negative.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Cell::Int(static_cast<std::int64_t>(count > kMax ? kMax : count));
}

Cell depth_cell(const std::optional<std::uint32_t>& depth) { return depth ? count_cell(*depth) : Cell(); }

Cell optional_text_cell(const std::optional<std::string>& text) {
  return text ? Cell::TextOrEmpty(*text) : Cell();
}

// Without a '#', find returns npos and substr gives the whole URL. The result is a view into the
// argument, so it must not outlive that text.
std::string_view before_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

}  // namespace quarnel::exporting
