// The view through which exports, reports, sitemaps and comparisons read an
// open crawl: every read is the crawl file's own, except that the findings of
// URLs the exclusion patterns name are left out and plug-in finding
// definitions are answered.
#pragma once

#include <memory>

#include "service/crawls/issue_exclude.h"
#include "service/service.h"
#include "store/crawl_read_view.h"

namespace quarnel::service {

using ExportCrawlView = store::CrawlReadView;

}  // namespace quarnel::service
