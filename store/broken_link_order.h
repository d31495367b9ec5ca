// The broken-links table a page at a time on a large crawl. Its rows come
// from a join of links and their targets that SQLite can only sort whole, so
// a page at a deep offset cost a sort of the whole join and a count. Here
// the rows of one query are put in the table's order once, as link row ids,
// and kept while the crawl file's content version stays; every page after
// that reads its rows by id and its total is the list's length. The order
// and the rows are those of broken_link_rows.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "store/crawl_access.h"
#include "store/links_read.h"

namespace quarnel::store {

class BrokenLinkOrder {
 public:
  // The rows [offset, offset + limit) of `query` and its total.
  StoreResult<BrokenLinkPage> page(CrawlAccess& crawl, const BrokenLinkQuery& query, std::uint64_t offset,
                                   std::uint64_t limit);

 private:
  struct Kept {
    ContentVersion version;
    BrokenLinkFilter filter;
    std::string search;
    std::optional<std::pair<BrokenLinkSort, bool>> sort;
    std::vector<std::int64_t> link_ids;
  };
  // One query at a time: each request of a table asks the one it shows.
  std::mutex mutex_;
  std::optional<Kept> kept_;
};

// The link row ids of `query` in the table's order, on `db`.
StoreResult<std::vector<std::int64_t>> broken_link_ids_in_order(CrawlAccess& crawl, sqlite3* db,
                                                               const BrokenLinkQuery& query);

}  // namespace quarnel::store
