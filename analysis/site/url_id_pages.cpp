/*
 * Fills three tables indexed by URL id. The pages' own ids are entered first, then one pass over
 * the URL table adds authority and site membership and resolves the ids that still have no page.
 */
#include "analysis/site/url_id_pages.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "analysis/site/link_graph.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::analysis {

store::StoreResult<UrlIdPages> read_url_id_pages(store::CrawlReader& reader, std::span<const std::int64_t> page_ids,
                                                 const UrlIndex& index) {
  UrlIdPages ids;
  // Resizes all three tables together, filling gaps with the "nothing" values: id 7 on fresh
  // tables gives size 8, with 1 to 6 unknown.
  auto grow = [&](std::int64_t id) {
    if (static_cast<std::uint64_t>(id) >= ids.page_of.size()) {
      ids.page_of.resize(static_cast<std::size_t>(id) + 1, kNoPage);
      ids.authority_of.resize(static_cast<std::size_t>(id) + 1, UrlIdPages::kNoUrl);
      ids.internal_of.resize(static_cast<std::size_t>(id) + 1, false);
    }
  };
  std::int64_t largest = 0;
  for (std::int64_t id : page_ids) largest = std::max(largest, id);
  ids.page_of.reserve(static_cast<std::size_t>(largest) + 1);
  ids.authority_of.reserve(static_cast<std::size_t>(largest) + 1);
  for (PageIndex i = 0; i < page_ids.size(); ++i) {
    // Ids start at 1, so 0 or less means no usable id; a negative one would become a huge index.
    if (page_ids[i] <= 0) continue;
    grow(page_ids[i]);
    ids.page_of[static_cast<std::size_t>(page_ids[i])] = i;
  }
  std::unordered_map<std::string, std::uint32_t> authorities;
  const core::CrawlConfig config = reader.crawl_config();
  auto urls = reader.all_urls([&](std::int64_t id, std::string_view url) {
    if (id <= 0) return true;
    grow(id);
    const auto slot = static_cast<std::size_t>(id);
    // Numbers start at 1 because 0 is kNoUrl: the first authority gets 1, the next new one 2, and
    // a repeated one keeps its number.
    auto [it, added] = authorities.try_emplace(std::string(url_authority(url)),
                                               static_cast<std::uint32_t>(authorities.size() + 1));
    ids.authority_of[slot] = it->second;
    ids.internal_of[slot] = core::url_utils::is_internal_url(url, config);
    // A page is its own URL; another URL reaches a page only through the
    // part before its fragment.
    if (ids.page_of[slot] == kNoPage) ids.page_of[slot] = index.resolve(url);
    return true;
  });
  if (!urls) return core::fail(std::move(urls).error());
  return ids;
}

}  // namespace quarnel::analysis
