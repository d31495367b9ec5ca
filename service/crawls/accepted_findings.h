// The carry-over of accepted findings into a new crawl of the same site.
#pragma once

#include <filesystem>
#include <vector>

#include "core/config/crawl_config.h"
#include "store/accepted.h"

namespace quarnel::service {

// Same mode; in site mode the same first start URL byte for byte; in list
// mode the same URLs with the same multiplicity in any order.
bool same_site(const core::CrawlConfig& earlier, const core::CrawlConfig& current);

// The acceptances of the newest crawl file in the folder (by last write) that
// has pages and is of the same site; empty when none qualifies. Never fails.
std::vector<store::AcceptedFinding> accepted_from_previous_crawl(const std::filesystem::path& crawls_dir,
                                                                 const core::CrawlConfig& config);

}  // namespace quarnel::service
