// The crawl file's URL ids as the post-crawl analysis reads its links by id:
// for each id, the page it names (the URL itself, or its part before a "#")
// and whether it lies inside the crawl's site (core::url_utils::
// is_internal_url under the crawl's configuration). Read once from the URL
// table, so that no link read needs a URL text.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/page_summary.h"
#include "analysis/site/url_index.h"
#include "store/crawl_reader.h"

namespace quarnel::analysis {

struct UrlIdPages {
  static constexpr std::uint32_t kNoUrl = 0;
  std::vector<PageIndex> page_of{kNoPage};
  std::vector<std::uint32_t> authority_of{kNoUrl};  // kNoUrl: no URL row has the id
  std::vector<bool> internal_of{false};

  // Whether a URL row has the id: a link to or from an id without one is no
  // link, as a join of the link with its URLs would drop it.
  bool known(std::int64_t id) const {
    return id > 0 && static_cast<std::uint64_t>(id) < authority_of.size() &&
           authority_of[static_cast<std::size_t>(id)] != kNoUrl;
  }
  PageIndex page_at(std::int64_t id) const {
    return id > 0 && static_cast<std::uint64_t>(id) < page_of.size() ? page_of[static_cast<std::size_t>(id)]
                                                                     : kNoPage;
  }
  bool internal(std::int64_t id) const { return known(id) && internal_of[static_cast<std::size_t>(id)]; }
};

// `page_ids` gives each page's URL id (in summary order); every other URL
// is resolved through `index`.
store::StoreResult<UrlIdPages> read_url_id_pages(store::CrawlReader& reader, std::span<const std::int64_t> page_ids,
                                                 const UrlIndex& index);

}  // namespace quarnel::analysis
