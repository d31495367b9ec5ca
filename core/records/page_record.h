// PageRecord: the record of one crawled URL, as a crawl file keeps it. The
// crawl engine builds it; the end-of-crawl analyses fill their fields and
// write it again only when one of them changed.
//
// The stored form leaves out the fetch result's body, rendered HTML and
// screenshot (the store keeps them in side tables). write_stored_page_record_json
// gives that form's JSON; the store's blob codec compresses it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/records/axe_violation.h"
#include "core/records/fetch_result.h"
#include "core/records/page_data.h"
#include "core/records/perf_metrics.h"
#include "core/result.h"

namespace quarnel::core {

// Kept in the pages table by position (0..8); JSON carries the names.
enum class ResourceType : std::uint8_t { html, js, css, image, pdf, media, font, other, unknown };

// Kept in the pages table as 0 (indexable) or 1.
enum class Indexability : std::uint8_t { indexable, non_indexable };

constexpr int resource_type_number(ResourceType type) { return static_cast<int>(type); }
constexpr int indexability_number(Indexability value) { return static_cast<int>(value); }
// A number outside the table gives unknown / non_indexable.
ResourceType resource_type_from_number(std::int64_t number);
Indexability indexability_from_number(std::int64_t number);

// The reasons a URL is not indexable, in the order the engine tries them;
// other parts recognise them by these texts, letter case aside.
namespace indexability_reason {
inline constexpr std::string_view kDisallowedInRobots = "Disallowed in robots.txt";
inline constexpr std::string_view kUnreachable = "Unreachable";
inline constexpr std::string_view kRedirects = "Redirects";
inline constexpr std::string_view k4xxError = "4xx error";
inline constexpr std::string_view k5xxError = "5xx error";
inline constexpr std::string_view kNoindex = "noindex";
inline constexpr std::string_view kCanonicalElsewhere = "Canonical points elsewhere";
}  // namespace indexability_reason

struct PageRecord {
  std::string url;
  // Clicks from the start: 0 for a start URL; none for a page that no link
  // from the start reaches (found only in a sitemap, or only from such a
  // page). Written as null; records of older files always hold a number.
  std::optional<std::uint32_t> depth = 0;
  bool is_internal = false;
  ResourceType resource_type = ResourceType::unknown;
  FetchResult fetch;
  std::optional<PageData> data;
  Indexability indexability = Indexability::indexable;
  std::optional<std::string> indexability_reason;  // set exactly when non-indexable
  bool blocked_by_robots = false;
  std::uint32_t inlinks = 0;
  std::uint32_t unique_inlinks = 0;
  std::uint32_t outlinks = 0;
  std::uint32_t external_outlinks = 0;
  std::optional<double> link_score;
  bool in_sitemap = false;
  std::optional<std::string> duplicate_of;
  std::optional<std::string> near_duplicate_of;
  std::optional<double> near_duplicate_similarity;  // 0..1
  std::optional<double> readability;                // Flesch reading ease
  std::vector<std::string> spelling_errors;
  std::optional<std::uint32_t> title_px;
  std::optional<std::uint32_t> desc_px;
  std::vector<AxeViolation> axe_violations;
  std::optional<std::string> main_keyword;
  std::optional<PerfMetrics> perf;

  friend bool operator==(const PageRecord&, const PageRecord&) = default;
};

// The compact JSON of the record, all 25 keys in declaration order.
std::string write_page_record_json(const PageRecord& record);
void write_page_record_json(json::Writer& out, const PageRecord& record);
// Appends the compact JSON to `out`.
void append_page_record_json(std::string& out, const PageRecord& record);

// The JSON of the stored form: the record as it is, except that the fetch
// result's body is written [] and its rendered HTML and screenshot null. The
// caller's record is not changed. Appends to `out`.
void append_stored_page_record_json(std::string& out, const PageRecord& record);
std::string write_stored_page_record_json(const PageRecord& record);

// One page record from JSON text (object or positional form); errors carry
// their line and column (ReadError::to_string adds " at line L column C").
Result<PageRecord, json::ReadError> read_page_record_json(std::string_view text);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<ResourceType> {
  static constexpr std::array<std::string_view, 9> names = {
      "html", "js", "css", "image", "pdf", "media", "font", "other", "unknown"};
};

template <>
struct JsonEnum<Indexability> {
  static constexpr std::array<std::string_view, 2> names = {"indexable", "non_indexable"};
};

template <>
struct JsonRecord<PageRecord> {
  static RecordDesc<PageRecord> describe();
};

}  // namespace quarnel::core::json
