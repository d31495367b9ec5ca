#include "core/config/custom_search_eval.h"

#include <re2/re2.h>

#include <optional>
#include <string>

#include "core/text/pattern_cache.h"
#include "core/text/unicode.h"

namespace quarnel::core {

SearchOutcomes evaluate_custom_searches(const CrawlConfig& config, std::string_view html) {
  SearchOutcomes outcomes;
  std::optional<std::string> lowered;  // made once, and only if a plain search needs it
  for (const CustomSearch& search : config.custom_searches) {
    bool met;
    if (search.is_regex) {
      // Cached: the same searches run on every page of the crawl.
      const auto re = text::compile_cached_pattern(search.pattern, false);
      met = re && re2::RE2::PartialMatch(re2::StringPiece(html.data(), html.size()), *re) ==
                      search.must_contain;
    } else {
      bool found = false;
      if (!search.pattern.empty()) {
        if (!lowered) lowered = text::to_lower(html);
        found = lowered->find(text::to_lower(search.pattern)) != std::string::npos;
      }
      met = found == search.must_contain;
    }
    outcomes.insert_or_assign(search.name, met);
  }
  return outcomes;
}

}  // namespace quarnel::core
