// A configuration's start URLs read by the rule every front end reads a
// typed start URL by (core::url_utils::start_url_as_typed), however the
// configuration came: a file given to `crawl --config` or `schedule add
// --config`, a profile, a schedule's stored configuration.
#pragma once

#include <optional>
#include <string>

#include "core/config/crawl_config.h"

namespace quarnel::service {

// Each start URL replaced by its typed form ("shop.test:8080/x" is
// "https://shop.test:8080/x"); the first one the rule refuses is the
// error, the rule's own message ("'http:shop.test/' is not an http(s)
// URL"), and leaves `config` as it was. Blank entries stay for the
// no-start-URL check.
std::optional<std::string> read_start_urls_as_typed(core::CrawlConfig& config);

}  // namespace quarnel::service
