// The crawler's URL decisions: the one canonical form of a URL under the
// crawl's rewrite rules, whether it belongs to the crawled site, whether the
// crawl's scope rules let it be crawled, and the lenient reading of URLs
// that people type. Pure functions of their arguments and the configuration;
// only the compiled-pattern cache is shared, and each thread keeps the last
// URL it read and what its start URLs say, since the scope tests of one URL
// come one after another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config/crawl_config.h"
#include "core/core_error.h"
#include "core/result.h"
#include "core/url/url.h"
#include "core/url_utils/site_key.h"

namespace quarnel::core::url_utils {

// The URL (resolved against `base` when given) in canonical form with the
// configuration's url_rewrite applied; no URL for schemes other than http
// and https. Errors: invalid url (the text, base and parser's message) or
// config ("invalid url_rewrite regex: {}").
Result<std::optional<std::string>, CoreError> normalize_url(std::optional<std::string_view> base,
                                                            std::string_view url,
                                                            const CrawlConfig& config);

// On a cdn_domains host, or the same site as a start URL (subdomains
// included when crawl_subdomains is set). Anything unparsable is external.
bool is_internal_url(std::string_view url, const CrawlConfig& config);

// The scope rules in order: URL length, http(s), query-string count,
// include (whole-URL match, at least one), exclude, and in site mode the
// start folder of same-site start URLs. Anything unparsable is refused.
bool should_crawl_url(std::string_view url, const CrawlConfig& config);

// A typed or listed URL: absolute with a host as written, else read as
// http:// in front ("shop.test/list"); none for an empty text, a text with
// "://" or one starting with "//" that does not parse with a host.
std::optional<Url> parse_user_url(std::string_view text);

// "scheme://host" or "scheme://host:port" (non-default port), any scheme;
// none without a host.
std::optional<std::string> url_origin(std::string_view url);

// The folder a start path stands for: "/blog/post.html" -> "/blog/",
// "/blog" -> "/blog/", "/blog/" unchanged, "" -> "/".
std::string start_folder(std::string_view path);

}  // namespace quarnel::core::url_utils
