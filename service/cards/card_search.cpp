#include "service/cards/card_search.h"

#include <algorithm>

#include "analysis/cards/page_card.h"
#include "analysis/cards/proposal_checks.h"
#include "service/runtime/blocking.h"
#include "service/service.h"

namespace quarnel::service {

store::StoreResult<std::vector<core::Card>> scan_card_pages(store::CrawlReader& reader, std::size_t max_cards,
                                                             core::CardTime now) {
  std::vector<core::Card> cards;
  if (max_cards == 0) return cards;
  auto walked = reader.all_page_records([&](const core::PageRecord& page) {
    if (!analysis::cards::is_card_page(page)) return true;
    auto stored = reader.card_properties(page.url);
    static const std::vector<core::CardProperty> kNone;
    cards.push_back(analysis::cards::build_page_card(page, stored ? *stored : kNone, now));
    return cards.size() < max_cards;
  });
  if (!walked) return core::fail(std::move(walked).error());
  return cards;
}

std::vector<core::Card> cards_in_scope_matching(std::vector<core::Card> cards, const std::vector<std::string>& words,
                                                const std::optional<std::string>& scope) {
  std::erase_if(cards, [&](const core::Card& card) {
    if (scope && card.url.find(*scope) == std::string::npos) return true;
    return !analysis::cards::card_matches_filter(card, words);
  });
  return cards;
}

Awaitable<ServiceResult<std::vector<core::Card>>> Service::search_cards(std::string crawl_id,
                                                                         std::vector<std::string> words,
                                                                         std::optional<std::string> scope) const {
  auto crawl = get_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  auto search = [crawl = std::move(*crawl), words = std::move(words), scope = std::move(scope),
                 now]() -> ServiceResult<std::vector<core::Card>> {
    auto cards = scan_card_pages(*crawl->io, kMaxSearchedCards, now);
    if (!cards) return core::fail(ServiceError::from_core(cards.error()));
    return cards_in_scope_matching(std::move(*cards), words, scope);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(search));
}

}  // namespace quarnel::service
