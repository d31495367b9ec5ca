// The rows of a table that has one row per stored page record: each record,
// in storage order, mapped to at most one row. Reading the crawl file's
// records directly, the decoding and mapping run on a few threads while one
// thread reads the blobs and the caller's thread hands the rows to the sink
// in storage order; a fixed number of batches in flight keeps memory flat.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "core/records/page_record.h"
#include "export/table.h"
#include "store/crawl_file.h"
#include "store/crawl_reader.h"
#include "store/page_blob.h"

namespace quarnel::exporting {

// Must be safe to call from several threads at once.
using PageRowMap = std::function<std::optional<Row>(const core::PageRecord& record)>;

// Through `reader` on the caller's thread.
WriteStatus map_page_rows(store::CrawlReader& reader, const PageRowMap& map, const RowSink& sink);

// Through the crawl file's blobs on `threads` decoding threads (0: a few,
// by the machine). The sink still runs on the caller's thread only.
WriteStatus map_page_rows(store::CrawlFile& file, const PageRowMap& map, const RowSink& sink,
                          unsigned threads = 0);

// The same over any source of encoded records in storage order (a subset
// of the crawl file's blobs).
using PageBlobSource =
    std::function<store::StoreResult<void>(const std::function<bool(store::StoredPage page)>& visitor)>;
WriteStatus map_page_rows(const PageBlobSource& blobs, const PageRowMap& map, const RowSink& sink,
                          unsigned threads = 0);

// The same with the records decoded by `decode` (one that reads only the
// fields the map uses); it must be safe to call from several threads.
using PageBlobDecoder = std::function<store::StoreResult<core::PageRecord>(const store::StoredPage& page)>;
WriteStatus map_page_rows(const PageBlobSource& blobs, const PageBlobDecoder& decode, const PageRowMap& map,
                          const RowSink& sink, unsigned threads = 0);

}  // namespace quarnel::exporting
