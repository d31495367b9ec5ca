// The demo shop's links, computed and never stored: the pages a page links
// to, the pages that link to it, and the record of one link. The outlink and
// inlink functions are exact inverses over a crawl of any size, so the link
// counts, the link tabs, the broken links and the graphs agree.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records/link.h"

namespace quarnel::app::demo {

// Targets of page s in order (children, then one to four links further on,
// wrapping around the crawl); duplicates possible. Only internal HTML pages
// answered 200 have outlinks.
std::vector<std::uint64_t> demo_outlinks(std::uint64_t s, std::uint64_t page_count);
// Sources linking to page a, ascending, each once.
std::vector<std::uint64_t> demo_inlinks(std::uint64_t a, std::uint64_t page_count);
// The link from s to t at position `index` of the list being shown.
core::Link demo_link(std::uint64_t s, std::uint64_t t, std::uint64_t index);

}  // namespace quarnel::app::demo
