// The full record of one generated page, as the screens show a crawled URL:
// its fetch with headers, cookies and redirect, its indexability, link
// counts, and for internal HTML pages answered 200 the page content. Which
// page carries which defect is the filter catalogue's choice, so a page
// listed under a finding shows that defect here.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records/page_record.h"

namespace quarnel::app::demo {

// The reason phrase the demo gives a generated status ("No Response" for 0,
// empty for a status it never generates).
std::string_view demo_status_text(std::uint16_t status);

// Page n of a crawl of `page_count` pages; callers check n < page_count.
// The content's link list is left empty.
core::PageRecord demo_page_record(std::uint64_t n, std::uint64_t page_count);

}  // namespace quarnel::app::demo
