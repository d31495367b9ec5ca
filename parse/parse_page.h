// The page parse entry: one fetched (or rendered) HTML page to its PageData.
// Never fails: whatever goes wrong inside leaves an almost empty record.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "core/records/page_data.h"
#include "parse/parsed_page.h"

namespace quarnel::parse {

inline constexpr std::size_t MAX_HTML_BYTES = 16 * 1024 * 1024;

core::PageData parse_page(const core::FetchResult& fetch, const core::CrawlConfig& config);
// The same parse, with what a rendered page's fetched HTML tells robots.
ParsedPage parse_crawled_page(const core::FetchResult& fetch, const core::CrawlConfig& config);

// The head and body start tags of the source, outside comments, scripts
// and styles.
struct HeadBodyCount {
  std::uint64_t head = 0;
  std::uint64_t body = 0;
};
HeadBodyCount count_head_and_body(std::string_view html);

}  // namespace quarnel::parse
