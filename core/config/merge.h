// merge_partial_config: a new configuration from a base and a partial JSON
// object whose members replace whole top-level values (the MCP tools'
// `config` and `overrides`). The merge works on the JSON form, so every
// reading rule applies to the given values: a nested object replaces the
// base's nested record entirely (its own defaults fill what it lacks), null
// clears only the optional fields, and keys that are not configuration keys
// are refused with the list of valid ones.
#pragma once

#include <string>

#include "core/config/crawl_config.h"
#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::core {

// The merged configuration, or one of
//   "unknown CrawlConfig field(s): a, b. Valid fields: <sorted keys>"
//   "invalid CrawlConfig value: <reading error>"
Result<CrawlConfig, std::string> merge_partial_config(const CrawlConfig& base,
                                                      const json::Object& partial);

}  // namespace quarnel::core
