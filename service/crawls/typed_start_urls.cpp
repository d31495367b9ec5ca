/*
 * Rewrites a configuration's start URLs through a second list that replaces the first only once
 * every entry has been handled, so a refusal midway changes nothing.
 */
#include "service/crawls/typed_start_urls.h"

#include <vector>

#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::service {

std::optional<std::string> read_start_urls_as_typed(core::CrawlConfig& config) {
  std::vector<std::string> typed;
  typed.reserve(config.start_urls.size());
  for (const std::string& url : config.start_urls) {
    // Blank entries skip the rule and keep their place.
    if (core::text::trim_white_space(url).empty()) {
      typed.push_back(url);
      continue;
    }
    auto read = core::url_utils::start_url_as_typed(url);
    if (!read) return std::move(read).error();
    typed.push_back(std::move(*read));
  }
  config.start_urls = std::move(typed);
  return std::nullopt;
}

}  // namespace quarnel::service
