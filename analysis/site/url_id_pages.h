// The crawl file's URL ids as the post-crawl analysis reads its links by id:
// for each id, the page it names (the URL itself, or its part before a "#")
// and its authority as a number. Read once from the URL table, so that no
// link read needs a URL text.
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
  bool same_authority(std::int64_t a, std::int64_t b) const {
    return authority_of[static_cast<std::size_t>(a)] == authority_of[static_cast<std::size_t>(b)];
  }
};

// `page_ids` gives each page's URL id (in summary order); every other URL
// is resolved through `index`.
store::StoreResult<UrlIdPages> read_url_id_pages(store::CrawlReader& reader, std::span<const std::int64_t> page_ids,
                                                 const UrlIndex& index);

}  // namespace quarnel::analysis
