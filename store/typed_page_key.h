// The crawl's key of a URL a caller names, read from the crawl: any
// spelling the crawl keys to a page finds it (core::url_utils::url_key),
// and a query typed in UTF-8 finds the URL a legacy page's link keyed in
// its own encoding (core::url_utils::typed_url_keys). Every lookup by a
// given URL (exports, reports, the plug-in API, the service) asks this.
#pragma once

#include <string>
#include <string_view>

#include "store/crawl_reader.h"

namespace quarnel::store {

// The first of the typed URL's keys the crawl knows (a page, or a link's
// target it did not fetch: CrawlReader::holds_url); url_key's when none (or
// only that one) is known. Reads the crawl only for a query beyond ASCII; a
// read that fails is the error, never a key.
StoreResult<std::string> typed_page_key(CrawlReader& reader, std::string_view url);

}  // namespace quarnel::store
