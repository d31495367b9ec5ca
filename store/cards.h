// Product card storage: the card summary rows with their paged, filtered and
// searched list, the card properties with their upsert, and the card meta
// values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cards/card.h"
#include "store/crawl_access.h"

namespace quarnel::store {

// The card records are core's; the store reads and writes them as they are.
using CardKind = core::CardKind;
using PropertyClass = core::PropertyClass;
using PropertyStatus = core::PropertyStatus;
using PropertySource = core::PropertySource;
using CardRow = core::CardRow;
using CardProperty = core::CardProperty;
using Card = core::Card;

// The times of card records are the store's own millisecond time.
static_assert(std::is_same_v<core::CardTime, DateTime>);

enum class CardFilter { all, products, missing, not_found, feed_ready, proposals, bot_hits };
enum class CardSort {
  kind,
  url,
  title,
  missing_openai,
  missing_merchant,
  not_found,
  internal_rank,
  priority,
  bot_hits,
  built_at
};

struct CardQuery {
  std::string text;
  std::optional<CardKind> kind;
  CardFilter filter = CardFilter::all;
  CardSort sort = CardSort::url;
  bool descending = false;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;  // 0: the default of 100
};

struct CardPage {
  std::vector<CardRow> rows;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  // The crawl's pages without stored HTML (its card meta value); the store's
  // search leaves it 0 and the caller that reads the meta value fills it.
  std::uint64_t without_html = 0;
};

inline constexpr std::uint64_t MAX_CARD_ROWS = 10000;
inline constexpr std::uint64_t DEFAULT_CARD_ROWS = 100;

using core::property_source_text;
using core::property_status_text;

StoreResult<bool> has_cards(CrawlAccess& crawl);
StoreResult<void> cards(CrawlAccess& crawl, const std::function<bool(const CardRow&)>& visitor);
StoreResult<void> replace_cards(CrawlAccess& crawl, const std::vector<CardRow>& rows);
StoreResult<CardPage> search_cards(CrawlAccess& crawl, const CardQuery& query);
StoreResult<std::vector<CardProperty>> card_properties(CrawlAccess& crawl, const std::string& url);
StoreResult<void> all_card_properties(CrawlAccess& crawl,
                                      const std::function<bool(const CardProperty&)>& visitor);
StoreResult<void> upsert_card_properties(CrawlAccess& crawl,
                                         const std::vector<CardProperty>& props);
StoreResult<std::optional<std::string>> card_meta(CrawlAccess& crawl, const std::string& name);
StoreResult<void> set_card_meta(CrawlAccess& crawl, const std::string& name,
                                const std::string& value);

inline constexpr std::uint64_t MAX_CARD_CANDIDATES = 20000;

}  // namespace quarnel::store

namespace quarnel::store {
class CrawlReader;
class PageCardBuilder;
// The cards of the stored pages that are internal, parsed, answered 200 and
// indexable, in stored order, at most MAX_CARD_CANDIDATES; a page whose
// properties cannot be read gets its card without them.
StoreResult<std::vector<Card>> scan_card_candidates(CrawlReader& crawl,
                                                    const PageCardBuilder& builder);

}  // namespace quarnel::store
