// merge_partial_config: a new configuration from a base and a partial JSON
// object (the MCP tools' `config` and `overrides`). A change changes only
// what it names: an object given for a nested record (`thresholds`,
// `url_rewrite`, `auth`) is merged into the base's key by key, at every
// depth, so the keys it leaves out keep the base's values; any other value
// (a list, a number, null) replaces the one it names whole. A tagged record
// given another tag (`auth` of another `type`) is another record and
// replaces the base's. The merge works on the JSON form, so every reading
// rule applies to the given values: null clears only the optional fields,
// and keys that are not configuration keys, at every depth merged key by
// key, are refused with the list of valid ones.
#pragma once

#include <string>

#include "core/config/crawl_config.h"
#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::core {

// The merged configuration, or one of
//   "unknown CrawlConfig field(s): a, b. Valid fields: <sorted keys>"
//   (nested: "... field(s): thresholds.x. Valid fields: thresholds.<key>, ...")
//   "invalid CrawlConfig value: <reading error>"
Result<CrawlConfig, std::string> merge_partial_config(const CrawlConfig& base,
                                                      const json::Object& partial);

}  // namespace quarnel::core
