// The parser seam over the HTML parser; stateless.
#pragma once

#include "crawler/seams.h"

namespace quarnel::crawler {

class HtmlParserSeam final : public ParserSeam {
 public:
  parse::ParsedPage parse_page(const core::FetchResult& fetch,
                               const core::CrawlConfig& config) const override;
};

}  // namespace quarnel::crawler
