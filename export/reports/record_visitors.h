// The page visitors of the single-walk reports: three write their rows
// straight into the report's sink while the file is written, three add each
// record into tallies that the report lays out afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/config/thresholds.h"
#include "core/records/page_record.h"
#include "export/reports/report_table.h"

namespace quarnel::exporting {

// A row visitor writes through `sink`; the first refused row is kept in
// `error` and stops the walk.
struct RowVisit {
  const RowSink& sink;
  WriteStatus error;
  bool write(Row row) {
    error = sink(std::move(row));
    return error.ok();
  }
};

// What a walk with a row visitor gives: the sink's first error, else the
// walk's own.
inline WriteStatus visit_result(RowVisit& visit, core::Result<void, core::CoreError> walked) {
  if (!visit.error) return std::move(visit.error);
  if (!walked) return core::fail(std::move(walked).error());
  return {};
}

// "Error" for lines starting "error"/"[error" or holding "uncaught",
// "Warning" for "warn"/"[warn", else "Info" (ASCII case ignored).
std::string_view console_level(std::string_view line);

bool console_message_rows(RowVisit& visit, const core::PageRecord& record);
// The crawl's start pages: its start URLs as the crawl seeded them. Pages
// found in sitemaps are seeded at depth 0 too, so depth alone cannot tell.
std::set<std::string> start_page_urls(const core::CrawlConfig& config);
bool orphan_page_rows(RowVisit& visit, const std::set<std::string>& start_pages, const core::PageRecord& record);
bool snippet_length_rows(RowVisit& visit, const core::Thresholds& limits, const core::PageRecord& record);

// A title or description not found on a page cut for its size or nesting:
// it may lie past the cut, so it is not called missing.
inline constexpr std::string_view kSnippetPastCut = "Not read: page cut";

// "Missing", "Over limit", "Below minimum" or "Good".
std::string_view snippet_status(std::uint64_t length, std::optional<std::uint32_t> width, std::uint64_t max_chars,
                                std::uint64_t min_chars, std::uint32_t max_px, std::uint32_t min_px);

struct StructuredTypeCounts {
  std::uint64_t urls = 0;
  std::uint64_t json_ld_urls = 0;
  std::uint64_t microdata_urls = 0;
  std::uint64_t rdfa_urls = 0;
};

struct StructuredDataTally {
  std::uint64_t pages_with_types = 0;
  std::map<std::string, StructuredTypeCounts> types;
  RowTable errors{{"URL", "Error"}};
};
bool tally_structured_data(StructuredDataTally& tally, const core::PageRecord& record);

struct ResponseHeaderTally {
  std::uint64_t pages_with_headers = 0;
  // lower-cased name -> (name as first received, pages sending it)
  std::map<std::string, std::pair<std::string, std::uint64_t>> names;
  // lower-cased name -> value -> occurrences
  std::unordered_map<std::string, std::unordered_map<std::string, std::uint64_t>> values;
};
bool tally_response_headers(ResponseHeaderTally& tally, const core::PageRecord& record);

// (page URL, resolved canonical) of pages whose first canonical names
// another URL, fragments aside.
using CanonicalPairs = std::vector<std::pair<std::string, std::string>>;
bool collect_canonical_pairs(CanonicalPairs& pairs, const core::PageRecord& record);

}  // namespace quarnel::exporting
