// Links inside noscript elements. A browser with scripting on, and so the
// tree this parser builds, holds a noscript's contents as text; a client
// without scripting, a search engine reading the HTML as fetched among
// them, reads them as markup and follows their links. The text is read
// again as markup for its a and area hyperlinks alone: its images, its
// text and its words stay out of the page, as a browser shows none of them.
#pragma once

#include <gumbo.h>

#include "core/records/page_data.h"
#include "parse/link_collector.h"

namespace quarnel::parse {

// Records the hyperlinks of one noscript element's contents through the
// page's collector. A link is placed on the page by its ancestors inside
// the contents, else by the noscript element's own.
void extract_noscript_links(const GumboNode* noscript, core::PageData& page, LinkCollector& collector);

}  // namespace quarnel::parse
