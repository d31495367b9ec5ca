// The card search of the agent tools: every card page of a crawl in URL
// byte order, each card rebuilt from its page record and stored properties
// so that the latest proposals and decisions show, held to the search's
// conditions. The walk keeps one card at a time and the page asked for, so
// a shop of any size is searched whole in the same memory.
#pragma once

#include <string>
#include <string_view>

#include "core/cards/card.h"
#include "service/cards/card_records.h"
#include "store/crawl_file_io.h"

namespace quarnel::service {

// The value of the card's first property of `key` when its status lets it
// be used (verified, not_checked or accepted); none otherwise.
const std::string* usable_value(const core::Card& card, std::string_view key);

// A page whose stored properties cannot be read gets its card without them.
store::StoreResult<CardSearchPage> search_card_pages(store::CrawlFileIo& io, const CardSearch& search,
                                                     core::CardTime now);

}  // namespace quarnel::service
