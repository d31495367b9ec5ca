// The priority figure of one finding in the findings list: the sum of the
// crawl's priority column over the URLs that carry the finding.
#pragma once

#include <optional>
#include <string>

#include "store/crawl_access.h"
#include "store/finding_exclusions.h"
#include "store/imported_data.h"

namespace quarnel::store {

inline constexpr std::uint64_t FINDING_PRIORITY_PAGE = 5000;

// None without a priority column. Each URL counts once; excluded URLs and
// URLs without the column's value add nothing, a value without a number 0.
StoreResult<std::optional<double>> finding_priority_sum(CrawlAccess& crawl, const std::string& id,
                                                        const std::optional<ImportRef>& priority,
                                                        const FindingExclusions& exclusions);

}  // namespace quarnel::store
