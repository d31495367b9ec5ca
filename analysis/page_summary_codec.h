// The stored form of a PageSummary: what the per-page step keeps beside the
// record so that the post-crawl analysis never decodes the record. The URL
// is the page's own and the page indexes are resolved by the analysis, so
// neither is kept; everything else round-trips exactly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/page_summary.h"
#include "core/result.h"

namespace quarnel::analysis {

std::vector<std::uint8_t> encode_page_summary(const PageSummary& summary);
// The summary of `url`, or what is wrong with the bytes.
core::Result<PageSummary, std::string> decode_page_summary(std::span<const std::uint8_t> bytes,
                                                          std::string url);

}  // namespace quarnel::analysis
