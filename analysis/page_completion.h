// What the per-page step adds to a page before it is stored: the values the
// site analyses take from the page alone (readability, main keyword,
// spelling errors, pixel widths, the non-indexable reason), set on the
// record, and the page's summary, kept beside the record so that the
// post-crawl analysis never decodes it. Runs on any thread, for many pages
// at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/page_summary.h"
#include "core/config/crawl_config.h"
#include "core/records/page_record.h"

namespace quarnel::analysis {

// Sets the page's own values and gives its stored summary; `start_urls` are
// the crawl's (start_url_keys), built once for all its pages.
std::vector<std::uint8_t> complete_page_record(core::PageRecord& record,
                                               std::shared_ptr<const StartUrlKeys> start_urls);

// The page's own values of a summary laid over the record; the non-indexable
// reason only on a non-indexable record whose reason is absent or blank.
// True when any changed.
bool apply_page_values(core::PageRecord& record, const PageSummary& summary);

}  // namespace quarnel::analysis
