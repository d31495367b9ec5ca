// What the URL list screen shows below its text area, and the crawl it
// starts, as pure functions of the parsed text: the crawl button's label
// and state, the valid and ignored counts, and the list-mode configuration.
#pragma once

#include <optional>
#include <string>

#include "app/screens/list/url_list_text.h"
#include "core/config/crawl_config.h"

namespace quarnel::app::screens {

struct ListFooter {
  std::string crawl_label;                  // "Crawl 1500 URLs": plain digits
  bool crawl_enabled = false;               // some URL and no start on its way
  std::string valid_text;                   // "1,500 valid URLs": grouped
  std::optional<std::string> ignored_text;  // only with ignored lines
};

ListFooter list_footer(const ParsedUrlList& parsed, bool busy);

// The default configuration with only its start URLs and its mode changed.
core::CrawlConfig list_crawl_config(core::CrawlConfig defaults, const ParsedUrlList& parsed);

}  // namespace quarnel::app::screens
