// The record the URL grid shows for a page whose stored record is missing or
// unreadable, rebuilt from the page's row of the crawl file: only what the
// row holds, everything else empty.
#pragma once

#include <cstdint>
#include <string>

#include "core/records/page_record.h"
#include "store/url_grid.h"

namespace quarnel::app {

// Never fails.
core::PageRecord page_record_from_row(const store::PageRow& row);

// Milliseconds since the epoch as local "%Y-%m-%d %H:%M:%S" (a negative time
// falls to the earlier second); empty outside the calendar's range.
std::string format_crawled_at(std::int64_t millis);

// The response header the grid shows the fetch time in.
inline constexpr std::string_view kCrawledAtHeader = "x-quarnel-crawled-at";

}  // namespace quarnel::app
