#include "store/records_with_links.h"

#include "store/crawl_file.h"
#include "store/links_read.h"
#include "store/page_blob.h"
#include "store/page_stream.h"
#include "store/query_support.h"
#include "store/rows_by_source.h"
#include "store/url_table.h"

namespace quarnel::store {

namespace {

// Records are large: small batches keep the ones in flight few.
constexpr std::size_t kRecordsPerBatch = 32;

struct DecodedPage {
  std::int64_t id = 0;
  std::optional<core::PageRecord> record;  // none: damaged, passed over
};

// The link table by source id, then storage order, ids as stored: the
// order of LinksBySource without its joins.
class LinkCursor {
 public:
  LinkCursor(CrawlFile& file, CrawlFile::PooledConnection connection, Query query, const UrlTable& urls)
      : file_(file), connection_(std::move(connection)), rows_(std::move(query), 0), urls_(urls) {}

  static StoreResult<LinkCursor> open(CrawlFile& file, const UrlTable& urls) {
    auto connection = file.read_connection();
    if (!connection) return core::fail(std::move(connection).error());
    auto query = Query::prepare((*connection)->handle(),
                                "SELECT from_id, to_id, kind, anchor, alt, nofollow, position, path_type, target, rel, "
                                "rendered_only FROM links ORDER BY from_id, rowid");
    if (!query) return core::fail(std::move(query).error());
    return LinkCursor(file, std::move(*connection), std::move(*query), urls);
  }

  // The links of source `id` into `out` (when given); ids come in ascending
  // order and the links of sources passed over are skipped. A link whose
  // URL rows are missing is left out, as the join left it out.
  StoreResult<void> take(std::int64_t id, std::vector<core::Link>* out) {
    bool added = false;
    return rows_.take(
        id,
        [&](Query& q) {
          added = false;
          if (!out) return;
          const auto from_url = urls_.find(id);
          const auto to_url = urls_.find(q.integer(1));
          if (!from_url || !to_url) return;
          core::Link& l = out->emplace_back();
          added = true;
          l.from = *from_url;
          l.to = *to_url;
          read_link_fields(q, l);
        },
        [&](DamagedRecord damaged, bool taken) {
          if (taken && added) out->pop_back();
          file_.report_damaged(std::move(damaged));
        });
  }

 private:
  CrawlFile& file_;  // where a link that does not read is reported
  CrawlFile::PooledConnection connection_;  // declared first: the statement ends before the connection goes back
  RowsBySource rows_;
  const UrlTable& urls_;
};

}  // namespace

StoreResult<void> records_with_links(CrawlFile& file, unsigned threads,
                                     const std::function<bool(core::PageRecord& record,
                                                              std::vector<core::Link>& links)>& take) {
  STORE_CHECK(file.flush_pending());
  STORE_TRY(urls, UrlTable::read(file));
  STORE_TRY(cursor, LinkCursor::open(file, urls));
  StoreResult<void> failed;
  std::vector<core::Link> links;
  auto walked = map_stored_pages<DecodedPage>(
      [&](const auto& visitor) { return file.all_page_blobs(visitor); },
      [](const StoredPage& page) -> StoreResult<DecodedPage> { return DecodedPage{page.id, decode_or_skip(page)}; },
      [&](DecodedPage page) {
        if (!page.record) return true;
        links.clear();
        const bool from_table = page.record->data && page.record->data->links.empty();
        if (auto read = cursor.take(page.id, from_table ? &links : nullptr); !read) {
          failed = std::move(read);
          return false;
        }
        return take(*page.record, links);
      },
      threads, kRecordsPerBatch);
  if (!walked) return walked;
  return failed;
}

}  // namespace quarnel::store
