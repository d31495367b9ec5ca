// The card search of the agent tools: the cards of a crawl's card pages,
// rebuilt from each page record and its stored properties so that the
// latest proposals and decisions show, then held to a URL scope and words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/cards/card.h"
#include "store/crawl_reader.h"

namespace quarnel::service {

// A search builds at most this many cards; later pages are not read.
inline constexpr std::size_t kMaxSearchedCards = 20000;

// The cards of the first `max_cards` card pages in crawl (id) order. A page
// whose stored properties cannot be read gets its card without them.
store::StoreResult<std::vector<core::Card>> scan_card_pages(store::CrawlReader& reader, std::size_t max_cards,
                                                             core::CardTime now);

// The cards, in their order, whose URL holds `scope` (case-sensitive) and
// whose title and published values hold every word.
std::vector<core::Card> cards_in_scope_matching(std::vector<core::Card> cards, const std::vector<std::string>& words,
                                                const std::optional<std::string>& scope);

}  // namespace quarnel::service
