// The crawl's URL normaliser: one canonical text per discovered URL under
// the crawl's rewrite rules, or no URL for schemes the crawler does not
// fetch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config/crawl_config.h"
#include "core/result.h"
#include "core/url/url.h"

namespace quarnel::core {

// Parses `url` (against `base` when given), keeps only http and https,
// normalises it and applies the configuration's url_rewrite. The error
// texts name the URL (and base) and the parser's message, or the pattern
// that did not compile.
Result<std::optional<std::string>, std::string> normalize_url_with_rules(
    const std::optional<std::string_view>& base, std::string_view url, const CrawlConfig& config);

// The same against a base the caller parsed once for many URLs: `base` is
// Url::parse of the trimmed `base_text`, which the errors name.
Result<std::optional<std::string>, std::string> normalize_url_with_rules(
    const Url& base, std::string_view base_text, std::string_view url, const CrawlConfig& config);

}  // namespace quarnel::core
