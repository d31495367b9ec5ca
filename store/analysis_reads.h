// What the post-crawl analysis reads of a crawl file without decoding its
// records: every page with the summary its per-page step stored, and the
// URLs and links as ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/page_record.h"
#include "store/site_values.h"

namespace quarnel::store {

struct StoredSummary {
  std::int64_t id = 0;  // the URL id; 0 from readers that have none
  std::string url;
  SiteValues site;  // as the pages row holds them now
  std::optional<std::vector<std::uint8_t>> summary;
  // The decoded record, for a page stored without a summary.
  std::optional<core::PageRecord> record;
};

// One `links` row: its two URL ids and stored codes.
struct LinkIds {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int64_t kind = 0;
  bool nofollow = false;
};

// A `links` row's URL ids and its anchor text (valid during the visit).
struct LinkAnchor {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string_view anchor;
};

}  // namespace quarnel::store
