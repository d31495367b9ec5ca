/*
 * Picks the first candidate key that the crawl holds; a sole candidate skips the lookup, and when
 * none is held the first is returned anyway.
 */
#include "store/typed_page_key.h"

#include <vector>

#include "core/url_utils/url_utils.h"
#include "store/query_support.h"

namespace quarnel::store {

StoreResult<std::string> typed_page_key(CrawlReader& reader, std::string_view url) {
  std::vector<std::string> keys = core::url_utils::typed_url_keys(url, reader.crawl_config());
  if (keys.size() > 1) {
    for (std::string& key : keys) {
      STORE_TRY(held, reader.holds_url(key));
      if (held) return std::move(key);
    }
  }
  return std::move(keys.front());
}

}  // namespace quarnel::store
