/*
 * Passes the fetch and the crawl's config unchanged to parse_crawled_page and returns the page it
 * makes.
 */
#include "crawler/parser_seam.h"

#include "parse/parse_page.h"

namespace quarnel::crawler {

parse::ParsedPage HtmlParserSeam::parse_page(const core::FetchResult& fetch,
                                             const core::CrawlConfig& config) const {
  return parse::parse_crawled_page(fetch, config);
}

}  // namespace quarnel::crawler
