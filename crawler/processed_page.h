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

// How the frontier reached a URL: its steps from the start, which the depth
// limit weighs, and whether links from a start URL lead there (a sitemap's
// URL, and what only such URLs link to, has steps but no click depth).
struct Reach {
  std::uint32_t depth = 0;
  bool linked = true;
  Reach(std::uint32_t steps, bool by_links = true) : depth(steps), linked(by_links) {}  // NOLINT: implicit
};

struct FrontierCandidate {
  std::string url;
  std::uint32_t depth = 0;
  bool linked = true;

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
