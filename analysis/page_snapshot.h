// PageSnapshot: what the crawl comparison keeps of one stored page, so that
// two crawls can be set side by side URL by URL without full records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records/page_record.h"

namespace quarnel::analysis {

struct PageSnapshot {
  std::string title;        // first title, white space collapsed (even when blank)
  std::string description;  // likewise for the first meta description
  std::string h1;           // likewise for the first H1
  std::vector<std::string> schema_types;  // sorted by bytes, each once
  std::uint64_t word_count = 0;
  std::optional<std::uint32_t> depth = 0;  // none: no link from the start reaches it
  std::uint32_t inlinks = 0;
  std::uint32_t outlinks = 0;
  std::uint16_t status = 0;  // the first redirect hop's when it has one
  std::uint8_t indexability = 0;  // 0 indexable, 1 non-indexable

  friend bool operator==(const PageSnapshot&, const PageSnapshot&) = default;
};

// Keyed by the exact page URL, fragment included.
using SnapshotMap = std::unordered_map<std::string, PageSnapshot>;

// Stores the page's snapshot, replacing one of the same URL; always answers go on.
bool snapshot_page(SnapshotMap& map, const core::PageRecord& page);

}  // namespace quarnel::analysis
