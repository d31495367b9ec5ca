// What page processing makes of one fetched URL: the stored record, its
// outgoing links, the per-page findings and the URLs offered to the frontier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/link.h"
#include "core/records/page_record.h"
#include "store/finding.h"

namespace quarnel::crawler {

struct FrontierCandidate {
  std::string url;
  std::uint32_t depth = 0;

  friend bool operator==(const FrontierCandidate&, const FrontierCandidate&) = default;
};

struct ProcessedPage {
  core::PageRecord record;
  std::vector<core::Link> links;
  std::vector<store::Finding> findings;
  std::vector<FrontierCandidate> candidates;
  // What the page hooks keep of the page for the end-of-crawl analyses.
  std::vector<std::uint8_t> summary;
};

}  // namespace quarnel::crawler
