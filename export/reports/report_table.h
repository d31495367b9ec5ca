// The table model of the reports: in-memory tables of typed cells, named
// tables as a report hands them to the writer, the grouped-count layout that
// several reports share, and the labels every report shows for a status code,
// a resource type, a finding's kind and priority.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/thresholds.h"
#include "core/core_error.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "export/table.h"

namespace quarnel::exporting {

// Rows held in memory, appended in order.
struct RowTable {
  std::vector<std::string> columns;
  std::vector<Row> rows;

  RowTable() = default;
  explicit RowTable(std::vector<std::string> header) : columns(std::move(header)) {}
  void push(Row row) { rows.push_back(std::move(row)); }
  // The two-column form: a label and one value.
  void push_pair(std::string_view label, Cell value) {
    rows.push_back(Row{Cell::TextOrEmpty(std::string(label)), std::move(value)});
  }
};

// One table of a report, named for its file suffix or its sheet.
struct ReportTable {
  std::string name;
  Table table;

  static ReportTable from_rows(std::string name, RowTable rows);
  // Rows produced while the table is written.
  static ReportTable streamed(std::string name, std::vector<std::string> columns,
                              StreamedRows::Producer produce);
};

using ReportTables = std::vector<ReportTable>;
using ReportResult = core::Result<ReportTables, core::CoreError>;

// The limits every report and export request uses, whatever the crawl
// was run with.
core::Thresholds report_thresholds();

// "No Response" for 0, "1xx" to "4xx" by range, "5xx" for every other code.
std::string_view status_class(std::uint16_t status);
// "No Response" for 0, else the reason phrase (empty for a code without one).
std::string status_text(std::uint16_t status);
// The same as a cell: Empty for a code without a phrase.
Cell status_text_cell(std::uint16_t status);

// "HTML", "JavaScript", "CSS", "Image", "PDF", "Media", "Font", "Other",
// "Unknown".
std::string_view resource_type_label(core::ResourceType type);
// "Error", "Notice", "Improvement" for 0, 1, 2; "Low", "Medium", "High".
std::string_view finding_kind_label(std::uint8_t kind);
std::string_view finding_priority_label(std::uint8_t priority);

// A plug-in finding definition's kind or priority, kept by its lower-case
// name ("error", "high"): the label for that name, else the name itself.
Cell plugin_definition_label(std::string_view name);

// A stored non-indexability reason in its standard form when it names one
// of the seven known reasons, else as stored; empty for none.
std::string indexability_reason_label(const std::optional<std::string>& reason);

// count * 10000 / total rounded half away from zero, then / 100.
double share_percent(std::uint64_t count, std::uint64_t total);

// The key columns then "URLs" and "Share (%)"; one row per group in the
// given order, the share Empty when `total` is 0.
struct ShareGroup {
  Row keys;
  std::uint64_t count = 0;
};
RowTable share_table(std::vector<std::string> key_columns, std::vector<ShareGroup> groups,
                     std::uint64_t total);

// Int of an unsigned count, saturated at the largest signed value.
Cell count_cell(std::uint64_t count);
// A page's crawl depth; Empty for a page no link from the start reaches.
Cell depth_cell(const std::optional<std::uint32_t>& depth);
// What the crawl-depth report calls the pages without a depth.
inline constexpr std::string_view kNoDepthLabel = "No depth";
// Text of an optional text, Empty when absent or empty.
Cell optional_text_cell(const std::optional<std::string>& text);

// The URL text before its first "#".
std::string_view before_fragment(std::string_view url);

}  // namespace quarnel::exporting
