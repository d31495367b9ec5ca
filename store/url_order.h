// The URL grid a page at a time on a large crawl. Each page of query_urls
// counts its query and walks its order up to the page's offset, both over
// the whole table; here the page ids of one query are put in order once and
// kept while the crawl file's content version stays, so every page after
// that reads its rows by id and its total is the list's length. The list is
// made at the first page past the first; pages and totals are those of
// query_urls.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/url_grid.h"

namespace quarnel::store {

class UrlOrder {
 public:
  StoreResult<UrlQueryResult> page(CrawlAccess& crawl, const UrlQuery& query);

 private:
  struct Kept {
    ContentVersion version;
    UrlQuery query;  // offset and limit cleared
    std::vector<std::int64_t> ids;
  };
  // One query at a time: a grid's requests ask the one it shows.
  std::mutex mutex_;
  std::optional<Kept> kept_;
};

}  // namespace quarnel::store
