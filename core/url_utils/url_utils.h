// The crawler's URL decisions: the one canonical form of a URL under the
// crawl's rewrite rules, whether it belongs to the crawled site, whether the
// crawl's scope rules let it be crawled, and the lenient reading of URLs
// that people type. Pure functions of their arguments and the configuration;
// only the compiled-pattern cache is shared, each thread keeps the last URL
// it read, since the scope tests of one URL come one after another, and a
// configuration keeps what its start URLs say (its start_scope).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The start URL as a person types it, read alike by every front end (the
// console crawl and mirror, MCP, the window): trimmed, with "https://" in
// front when it names no scheme (a host, a host and port, a path); a scheme
// it names ("x://", or "x:" with no port after it) must be http or https in
// any letter case ("HTTP://shop.test" is a start URL, "mailto:a@b" none).
// Fails with "empty URL" or "'{}' is not an http(s) URL" (the trimmed text).
Result<std::string, std::string> start_url_as_typed(std::string_view text);

// The crawl's key of a URL a caller names (a console command, an MCP tool,
// the window): its normal form under the crawl's configuration, as the
// crawl stored it, so that HTTP://Host/a.html#top and /%61.html name the
// page /a.html; the trimmed text when it has none (not http(s), not a URL).
std::string url_key(std::string_view url, const CrawlConfig& config);

// The keys a typed URL may have in the crawl, the likeliest first:
// url_key's, then, when its query holds characters beyond ASCII, the key of
// the link a page in each legacy encoding that writes all of them would
// have made of it (the crawl keyed a Shift_JIS page's "?q=日本" as
// "?q=%93%FA%96{"), each key once. A caller looks them up in order.
std::vector<std::string> typed_url_keys(std::string_view url, const CrawlConfig& config);

// Whether two start URLs (typed or stored) name one site, by the crawl's
// own rule (site keys under same_site, subdomains apart): the scheme, a
// leading "www.", trailing dots and the letter case do not count, the port
// does. Two texts that name no host are one site only when they are one
// text.
bool same_site_urls(std::string_view a, std::string_view b);

// "scheme://host" or "scheme://host:port" (non-default port), any scheme;
// none without a host.
std::optional<std::string> url_origin(std::string_view url);

// The folder a start path stands for: "/blog/post.html" -> "/blog/",
// "/blog" -> "/blog/", "/blog/" unchanged, "" -> "/".
std::string start_folder(std::string_view path);

}  // namespace quarnel::core::url_utils
