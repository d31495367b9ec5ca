// What the parse of a crawled page gives the crawl engine: the page's
// PageData and, for a rendered page, what the HTML as the server sent it
// tells robots. Search engines read a page's robots directives in the HTML
// they fetch, whether or not they render it, so those stand whatever the
// page's scripts make of them.
#pragma once

#include <optional>

#include "core/records/directives.h"
#include "core/records/page_data.h"

namespace quarnel::parse {

struct ParsedPage {
  core::PageData data;
  // For a page parsed from its rendered document: the robots directives of
  // its fetched HTML and its X-Robots-Tag headers. None for a page read as
  // fetched, whose data holds them.
  std::optional<core::Directives> fetched_directives;
};

}  // namespace quarnel::parse
