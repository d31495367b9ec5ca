// The two guards of what agents do with cards: whether one proposed value
// may be recorded (a card field the page does not declare itself and the
// user has not decided, with a verbatim quote of the page that holds the
// value), and whether a card matches an agent's search terms (its title and
// usable facts only).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cards/card.h"

namespace quarnel::analysis::cards {

inline constexpr std::size_t kMinQuoteCharacters = 12;
inline constexpr std::size_t kMaxQuoteCharacters = 500;
inline constexpr std::size_t kMaxValueCharacters = 500;

// None when the proposal may be recorded, else the refusal, e.g.
// "the quote does not appear in the page text".
std::optional<std::string> check_proposal(const core::Card& card, std::string_view page_text, std::string_view key,
                                          std::string_view value, std::string_view quote);

// The normalised value occurs in the normalised quote, or its ASCII digits
// (two or more) occur in the quote's digits: 1299 is in "1.299 EUR".
bool value_in_quote(std::string_view value, std::string_view quote);

// Every term, lower-cased, occurs in the title or a usable fact.
bool card_matches_filter(const core::Card& card, const std::vector<std::string>& terms);

}  // namespace quarnel::analysis::cards
