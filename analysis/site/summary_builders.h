// Test-only: page summaries built by hand, for the analyses that start from
// the summary list.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/page_summary.h"
#include "analysis/site/finding_print.h"

namespace quarnel::analysis::testing {

namespace flags = summary_flag;

// An internal, indexable HTML page that answered 200.
inline PageSummary page_summary(const std::string& url, std::uint16_t status = 200) {
  PageSummary s;
  s.url = url;
  s.status = status;
  s.flags = flags::is_internal | flags::is_html | flags::is_indexable;
  if (status == 200) s.flags |= flags::is_indexable_page;
  return s;
}

inline PageSummary with(PageSummary s, std::uint16_t set, std::uint16_t clear = 0) {
  s.flags = static_cast<std::uint16_t>((s.flags | set) & ~clear);
  if (!s.has(flags::is_indexable) || !s.has(flags::is_internal) || !s.has(flags::is_html) ||
      s.status != 200 || s.has(flags::is_redirect)) {
    s.flags &= static_cast<std::uint16_t>(~flags::is_indexable_page);
  }
  return s;
}

// Sorted by URL, as the post-crawl analysis keeps them.
inline std::vector<PageSummary> sorted(std::vector<PageSummary> list) {
  std::sort(list.begin(), list.end(),
            [](const PageSummary& a, const PageSummary& b) { return a.url < b.url; });
  return list;
}

inline PageIndex index_of(const std::vector<PageSummary>& list, const std::string& url) {
  for (PageIndex i = 0; i < list.size(); ++i) {
    if (list[i].url == url) return i;
  }
  return kNoPage;
}

}  // namespace quarnel::analysis::testing
