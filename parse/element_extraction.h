// The element extraction pass: one walk over the document that fills
// titles, meta data, headings, links, images, hreflang, forms, counts,
// structured data and directives, then a scan of the response headers.
#pragma once

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "core/records/page_data.h"

namespace quarnel::parse {

struct ExtractionOutcome {
  std::optional<std::string> meta_charset;  // first charset a meta element names
  bool links_truncated = false;
};

ExtractionOutcome extract_page_elements(const GumboNode* document,
                                        const core::FetchResult& fetch,
                                        const core::CrawlConfig& config,
                                        std::string_view page_url, core::PageData& page);

// What the HTML a server sent says, beside the rendered document of the
// same page: its links as the pass records them but without the page's link
// limit, and the robots directives of its meta elements and X-Robots-Tag
// headers.
struct FetchedHtmlFacts {
  std::vector<core::Link> links;
  core::Directives directives;
};
FetchedHtmlFacts extract_fetched_html_facts(const GumboNode* document, const core::FetchResult& fetch,
                                            const core::CrawlConfig& config, std::string_view page_url);

// Trimmed, then HTML comment and CDATA wrappers dropped; the error text for
// an empty block.
inline constexpr std::string_view kEmptyJsonLdBlock = "empty JSON-LD block";

}  // namespace quarnel::parse
