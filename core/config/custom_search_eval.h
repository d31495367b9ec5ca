// Evaluating a configuration's custom searches on one page's HTML text: the
// page parser records, per search name, whether the page meets the rule.
#pragma once

#include <string_view>

#include "core/config/crawl_config.h"
#include "core/json/ordered_map.h"

namespace quarnel::core {

// Search name -> rule met, in the order in which names first occur; a later
// search of the same name replaces the earlier outcome.
using SearchOutcomes = json::OrderedMap<bool>;

// A regular expression is searched in the unchanged text, letter case
// counting; one that does not compile leaves its rule not met whatever
// must_contain says. A plain pattern is found when its Unicode lower-case
// form occurs in the lower-cased text; an empty plain pattern is never
// found. The rule is met when found == must_contain. Never fails.
SearchOutcomes evaluate_custom_searches(const CrawlConfig& config, std::string_view html);

}  // namespace quarnel::core
