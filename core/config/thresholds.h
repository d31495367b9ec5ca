// Thresholds: the limits that decide which findings a crawl reports. Plain
// numbers; the member initialisers are the defaults, and a JSON object that
// leaves members out reads with these defaults, never with earlier values.
// No range rule: a minimum above its maximum or a similarity outside 0..1
// is kept as given (the editors keep values sensible).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

struct Thresholds {
  // Lengths are in characters (code points); pixel widths are estimated
  // search-result widths (titles at 20 px, descriptions at 13 px).
  std::uint64_t title_max_chars = 65;
  std::uint64_t title_min_chars = 25;
  std::uint32_t title_max_px = 600;
  std::uint32_t title_min_px = 220;
  std::uint64_t desc_max_chars = 160;
  std::uint64_t desc_min_chars = 60;
  std::uint32_t desc_max_px = 920;
  std::uint32_t desc_min_px = 340;
  std::uint64_t h1_max_chars = 65;
  std::uint64_t h2_max_chars = 90;
  std::uint64_t url_max_chars = 100;
  std::uint64_t alt_max_chars = 125;
  std::uint64_t image_max_bytes = 150 * 1024;
  std::uint64_t low_content_words = 150;
  std::uint64_t high_outlinks = 500;
  std::uint32_t high_crawl_depth = 5;
  std::uint64_t slow_response_ms = 1800;
  // Ratio 0..1; a non-finite value is written as null, which does not read
  // back, so fillers must keep it finite.
  double near_duplicate_similarity = 0.85;
  std::uint64_t page_weight_kb = 3000;  // kilobytes of 1024 bytes
  std::uint32_t max_requests = 100;
  std::uint64_t geo_min_h2 = 5;
  std::uint64_t geo_toc_min_words = 300;
  std::uint64_t geo_stale_days = 365;

  friend bool operator==(const Thresholds&, const Thresholds&) = default;
};

Thresholds default_thresholds();

Result<Thresholds, json::ReadError> read_thresholds(std::string_view text);
Result<Thresholds, json::ReadError> read_thresholds_value(const json::Value& value);
void write_thresholds(json::Writer& out, const Thresholds& thresholds);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<Thresholds> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<Thresholds> describe();
};

}  // namespace quarnel::core::json
