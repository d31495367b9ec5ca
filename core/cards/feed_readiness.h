// How complete a card is for the shopping feeds, counted the same way by the
// card row, the exports, the card list and the card tools. Both feeds (OpenAI
// and Merchant) use the same six fields: title, description, brand, image,
// availability and price.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/cards/card.h"

namespace quarnel::core {

// The feed fields in their order.
const std::vector<std::string>& feed_fields();

// Feed fields whose first property is absent or not usable, in feed order.
std::vector<std::string> missing_feed_fields(const Card& card);

// A product card whose first "price" is a fact of an amount and a currency
// (two or more words), verified (or, with `include_unverified_price`, not
// proposed, rejected or stale), and whose other feed fields are usable.
bool card_is_feed_ready(const Card& card, bool include_unverified_price);

// What the card row takes from the build rather than the card.
struct CardBuildSignals {
  std::optional<double> internal_rank;
  std::optional<double> priority;
  std::uint64_t bot_hits = 0;
  bool has_html = false;
};

// The stored row of a card: its counts and both feed flags (strict price),
// with the build's signals.
CardRow card_summary(const Card& card, const CardBuildSignals& signals);

}  // namespace quarnel::core
