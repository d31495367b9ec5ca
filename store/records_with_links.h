// Every stored record of a crawl file with the links it is walked with, as
// CrawlReader::all_page_records_with_links gives them (the link table's
// links for a parsed page whose record keeps none, no links otherwise),
// with the records decoded on several threads. The links come from one
// walk of the link table by source id, their URL ids turned into texts
// through a UrlTable read once, rather than from two joins per link.
#pragma once

#include <functional>
#include <vector>

#include "core/records/link.h"
#include "core/records/page_record.h"
#include "store/store_error.h"

namespace quarnel::store {

class CrawlFile;

// `take` runs on the caller's thread, in storage order (ascending page id),
// and answers false to stop; `threads` decode at once.
StoreResult<void> records_with_links(CrawlFile& file, unsigned threads,
                                     const std::function<bool(core::PageRecord& record,
                                                              std::vector<core::Link>& links)>& take);

}  // namespace quarnel::store
