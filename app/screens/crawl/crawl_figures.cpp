/*
 * Small helpers for the crawl's counts: they look up a filter's count, format it, and tally the
 * findings by kind.
 */
#include "app/screens/crawl/crawl_figures.h"

#include <algorithm>
#include <string>

#include "analysis/site/post_crawl_analysis.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {

// An id without an entry counts as 0.
std::uint64_t filter_count(const FilterCounts& counts, std::string_view id) {
  const auto found = counts.find(std::string(id));
  return found == counts.end() ? 0 : found->second;
}

// A missing count shows as an en dash, while a known 0 is formatted as a number.
std::string shown_count_text(std::optional<std::uint64_t> count) {
  return count ? ui::format_count(*count) : std::string("\u2013");
}

bool counted_by_analysis(std::string_view id) {
  const auto& owned = analysis::POST_CRAWL_FINDING_IDS;
  return std::find(owned.begin(), owned.end(), id) != owned.end();
}

std::array<std::uint64_t, 3> finding_kind_counts(const std::vector<IssueRow>& issues) {
  std::array<std::uint64_t, 3> kinds{};
  // Kinds above 2 are counted in the last slot: kinds 0, 2 and 5 give {1, 0, 2}.
  for (const IssueRow& issue : issues) kinds[std::min<std::uint8_t>(issue.kind, 2)] += 1;
  return kinds;
}

}  // namespace quarnel::app::screens
