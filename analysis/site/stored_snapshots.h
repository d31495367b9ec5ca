// The page snapshots of a crawl file read from its `pages` rows, which hold
// every compared fact but two: the structured-data types and the status of
// a redirected page's first hop live only in the stored record, so each
// record is decoded for just those, on a few threads.
#pragma once

#include "analysis/page_snapshot.h"
#include "store/crawl_file.h"

namespace quarnel::analysis {

// The same map as snapshot_page over every record of the file. A file whose
// rows do not hold the site values (made by an older build) is read record
// by record.
store::StoreResult<SnapshotMap> stored_snapshots(store::CrawlFile& file);

}  // namespace quarnel::analysis
