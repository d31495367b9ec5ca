/*
 * Adds up one imported column over the distinct URLs of a finding, reading its rows page by page
 * and looking up each kept URL's imported values.
 */
#include "store/finding_priority.h"

#include "store/findings.h"

namespace quarnel::store {

StoreResult<std::optional<double>> finding_priority_sum(CrawlAccess& crawl, const std::string& id,
                                                        const std::optional<ImportRef>& priority,
                                                        const FindingExclusions& exclusions) {
  if (!priority) return std::optional<double>();
  double sum = 0;
  // Lives outside the page loop because a URL's rows can straddle two pages; reset for each page,
  // such a URL would be added twice.
  std::optional<std::string> previous;
  FindingCursor cursor;
  for (;;) {
    STORE_TRY(page, next_finding_urls(crawl, id, cursor, FINDING_PRIORITY_PAGE));
    for (const Finding& f : page) {
      // Rows come by URL id, so the rows of one URL are adjacent.
      if (previous && *previous == f.url) continue;
      previous = f.url;
      if (exclusions.matches(f.url)) continue;
      STORE_TRY(values, imported_values(crawl, f.url));
      for (const ImportedValue& v : values) {
        if (v.source == priority->source && v.column == priority->column) {
          sum += v.number.value_or(0);
          break;
        }
      }
    }
    // Only a short page ends the loop, so exactly 5000 rows cost a second, empty read.
    if (page.size() < FINDING_PRIORITY_PAGE) break;
  }
  return std::optional<double>(sum);
}

}  // namespace quarnel::store
