// PerfMetrics: the lab performance figures of one rendered page load. A
// timing the browser did not report is absent, never negative.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.h"

namespace quarnel::core {

struct PerfMetrics {
  std::optional<std::uint64_t> lcp_ms;   // milliseconds from navigation start
  std::optional<std::string> lcp_element;  // "img#hero.banner.wide", or the resource URL
  std::optional<double> cls;             // rounded to three decimals
  std::optional<std::uint64_t> tbt_ms;
  std::optional<std::uint64_t> fcp_ms;
  std::optional<std::uint64_t> ttfb_ms;
  std::optional<std::uint64_t> dcl_ms;
  std::optional<std::uint64_t> load_ms;
  std::uint64_t transfer_bytes = 0;  // encoded sizes of the counted requests
  std::uint32_t request_count = 0;
  std::uint64_t js_bytes = 0;   // parts of transfer_bytes
  std::uint64_t css_bytes = 0;
  std::uint64_t img_bytes = 0;
  bool throttled = false;

  friend bool operator==(const PerfMetrics&, const PerfMetrics&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<PerfMetrics> {
  static RecordDesc<PerfMetrics> describe();
};

}  // namespace quarnel::core::json
