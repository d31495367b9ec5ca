/*
 * Turns stored page records into table rows, either one by one through a reader or from blobs
 * decoded on worker threads. The overload for a crawl file wraps its blobs as a source, the next
 * adds the full record decoder, and both end in the last overload, which does the work. When the
 * sink and the walk both fail, the sink's error is the one returned.
 */
#include "export/page_rows.h"

#include <algorithm>
#include <thread>

#include "store/crawl_file.h"
#include "store/page_blob.h"
#include "store/page_stream.h"

namespace quarnel::exporting {

WriteStatus map_page_rows(store::CrawlReader& reader, const PageRowMap& map, const RowSink& sink) {
  WriteStatus status;
  auto walked = reader.all_page_records([&](const core::PageRecord& record) {
    // A record without a row leaves `status` untouched, so the walk goes on; a failed sink makes
    // the visitor return false.
    if (auto row = map(record)) status = sink(std::move(*row));
    return status.ok();
  });
  if (!status) return status;
  if (!walked) return core::fail(std::move(walked).error());
  return {};
}

WriteStatus map_page_rows(store::CrawlFile& file, const PageRowMap& map, const RowSink& sink, unsigned threads) {
  const PageBlobSource blobs = [&file](const std::function<bool(store::StoredPage)>& visitor) {
    return file.all_page_blobs(visitor);
  };
  return map_page_rows(blobs, map, sink, threads);
}

WriteStatus map_page_rows(const PageBlobSource& blobs, const PageRowMap& map, const RowSink& sink,
                          unsigned threads) {
  const PageBlobDecoder decode = [](const store::StoredPage& page) { return store::decode_page_record(page); };
  return map_page_rows(blobs, decode, map, sink, threads);
}

WriteStatus map_page_rows(const PageBlobSource& blobs, const PageBlobDecoder& decode, const PageRowMap& map,
                          const RowSink& sink, unsigned threads) {
  // hardware_concurrency() may be 0 when unknown, which the clamp turns into 1; 6 gives 3 and 16
  // gives 4.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  const std::function<store::StoreResult<std::optional<Row>>(const store::StoredPage&)> work =
      [&](const store::StoredPage& page) -> store::StoreResult<std::optional<Row>> {
    auto record = decode(page);
    if (!record) {
      // A damaged record is named to its file and left out; the rest go on.
      if (!page.file) return core::fail(std::move(record).error());
      page.file->report_damaged_record(page.id, {}, record.error());
      // An empty row rather than an error, so the page passes like one the map left out.
      return std::optional<Row>();
    }
    return map(*record);
  };
  WriteStatus status;
  auto walked = store::map_stored_pages<std::optional<Row>>(blobs, work, [&](std::optional<Row> row) {
    if (row) status = sink(std::move(*row));
    return status.ok();
  }, threads);
  if (!status) return status;
  if (!walked) return core::fail(std::move(walked).error());
  return {};
}

}  // namespace quarnel::exporting
