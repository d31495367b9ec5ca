// The page parse entry: one fetched (or rendered) HTML page to its PageData.
// Never fails: whatever goes wrong inside leaves an almost empty record. The
// HTML text is read up to the crawl's read limit (core/config/page_read_limit.h);
// a page cut there, or whose body the fetcher cut there, is marked
// (PageData::size_cut_at) and its extracted values and JSON-LD say so.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "core/records/page_data.h"
#include "parse/parsed_page.h"

namespace quarnel::parse {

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
