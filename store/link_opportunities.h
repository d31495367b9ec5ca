// Link opportunities: pages whose text mentions another page's main keyword
// without linking to it. Replaced as a whole by the analyses, listed a page
// at a time with search and sort, counted and walked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/crawl_access.h"

namespace quarnel::store {

struct LinkOpportunity {
  std::string source;
  std::string target;
  std::string keyword;
  std::string anchor;
  std::string context;
  bool via_redirect = false;
  friend bool operator==(const LinkOpportunity&, const LinkOpportunity&) = default;
};

enum class LinkOpportunitySort { source, target, keyword, anchor };

struct LinkOpportunityQuery {
  std::string search;
  std::optional<std::pair<LinkOpportunitySort, bool>> sort;  // column, descending
};

struct LinkOpportunityPage {
  std::vector<LinkOpportunity> rows;
  std::int64_t total = 0;
};

inline constexpr std::uint64_t MAX_LINK_OPPORTUNITY_ROWS = 100000;

StoreResult<void> replace_link_opportunities(CrawlAccess& crawl,
                                             const std::vector<LinkOpportunity>& records);
StoreResult<LinkOpportunityPage> link_opportunities(CrawlAccess& crawl,
                                                    const LinkOpportunityQuery& query,
                                                    std::uint64_t offset, std::uint64_t limit);
StoreResult<std::int64_t> link_opportunity_count(CrawlAccess& crawl);
StoreResult<void> all_link_opportunities(
    CrawlAccess& crawl, const std::function<bool(const LinkOpportunity&)>& visitor);

}  // namespace quarnel::store
