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
// `redirects`: the length of the chain of redirects that alone led there
// (0 when a link or a seed does), which ends at `max_redirects` as within
// one fetch.
struct Reach {
  std::uint32_t depth = 0;
  bool linked = true;
  std::uint32_t redirects = 0;
  Reach(std::uint32_t steps, bool by_links = true, std::uint32_t chain = 0)  // NOLINT: implicit
      : depth(steps), linked(by_links), redirects(chain) {}
};

struct FrontierCandidate {
  std::string url;
  std::uint32_t depth = 0;
  bool linked = true;
  std::uint32_t redirects = 0;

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
