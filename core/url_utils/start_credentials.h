// Credentials typed into a start URL ("http://user:password@host/"): taken
// out of the URL before anything stores, shows or follows it, and kept as
// the crawl's HTTP credentials, which reach only the crawled site.
#pragma once

#include "core/config/crawl_config.h"

namespace quarnel::core::url_utils {

// Removes the user information of every start URL that parses. The first
// user name and password found (percent-decoded) become `auth` when the
// configuration has none; configured credentials win over typed ones.
void move_start_url_credentials(CrawlConfig& config);

}  // namespace quarnel::core::url_utils
