// What the parse of a crawled page gives the crawl engine: the page's
// PageData. For a rendered page its directives are those that stand
// (parse/standing_directives.h), the rendered document's own kept beside
// them when they differ.
#pragma once

#include "core/records/page_data.h"

namespace quarnel::parse {

struct ParsedPage {
  core::PageData data;
};

}  // namespace quarnel::parse
