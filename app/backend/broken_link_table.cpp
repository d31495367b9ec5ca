/*
 * Turns broken-link rows into a header and typed cells, then hands both to the export writer with
 * the format taken from the path. All rows are converted before the writer is called, so the whole
 * table sits in memory beside the input. Success returns the number of input rows, which leaves
 * out the header.
 */
#include "app/backend/broken_link_table.h"

#include <array>
#include <string_view>

#include "app/backend/service/service_error_text.h"
#include "export/export_helpers.h"
#include "export/format_name.h"
#include "export/table_writer.h"

namespace quarnel::app {
namespace {

using exporting::Cell;

// Indexed by the numeric value of a row's kind, so the order must follow that enum: 0 gives
// Hyperlink, 14 gives Redirect, and 15 or more falls back to empty text.
constexpr std::array<std::string_view, 15> kKindNames = {
    "Hyperlink", "Image",     "CSS",     "JavaScript", "Media",      "Canonical",        "Next",    "Prev",
    "Hreflang",  "AMP",       "Meta Refresh", "Iframe", "Mobile Alternate", "Sitemap", "Redirect"};
// Indexed by the row's position in the same way; 5 gives the same empty text as a value past the
// end.
constexpr std::array<std::string_view, 6> kPositionNames = {"Navigation", "Header", "Content", "Aside", "Footer", ""};

std::string status_cell(const store::BrokenLinkRow& row) {
  // Status 0 stands for no response, so an error kind of "timeout" gives "No response (timeout)".
  // For other codes the row's own status text wins over the standard reason.
  if (row.status == 0) return row.error_kind ? "No response (" + *row.error_kind + ")" : "No response";
  if (row.status_text) return *row.status_text;
  return std::string(exporting::http_status_reason(row.status));
}

}  // namespace

Failable<std::uint64_t> write_broken_link_table(const std::vector<store::BrokenLinkRow>& rows,
                                                const std::string& path) {
  std::vector<std::string> header = {"Source", "Destination", "Status Code", "Status", "Type",
                                     "Anchor Text", "Alt Text", "Follow", "Link Position", "Internal"};
  std::vector<exporting::Row> cells;
  cells.reserve(rows.size());
  for (const store::BrokenLinkRow& row : rows) {
    const auto kind = static_cast<std::size_t>(row.kind);
    const auto position = static_cast<std::size_t>(row.position);
    // A status of 0 gets a default cell, so no number 0 appears as a status code.
    cells.push_back({Cell::TextOrEmpty(row.source), Cell::TextOrEmpty(row.destination),
                     row.status == 0 ? Cell() : Cell::Int(row.status), Cell::TextOrEmpty(status_cell(row)),
                     Cell::TextOrEmpty(std::string(kind < kKindNames.size() ? kKindNames[kind] : "")),
                     Cell::TextOrEmpty(row.anchor), Cell::TextOrEmpty(row.alt.value_or("")), Cell::Bool(!row.nofollow),
                     Cell::TextOrEmpty(std::string(position < kPositionNames.size() ? kPositionNames[position] : "")),
                     Cell::Bool(row.is_internal)});
  }
  const auto written = exporting::write_table_with_defaults(path, exporting::export_format_of_path(path),
                                                            std::move(header), std::move(cells));
  if (!written) return core::fail(file_error_text(written.error(), path));
  return static_cast<std::uint64_t>(rows.size());
}

}  // namespace quarnel::app
