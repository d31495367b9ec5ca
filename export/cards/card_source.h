// One eligible page of a card export: the card built for it with a copy of
// its stored page record (the fields the writers read: URL, link score,
// stored HTML, titles, descriptions, headings, language, text and JSON-LD).
// Every writer of the AI files walks a list of them in stored page order.
#pragma once

#include <vector>

#include "core/cards/card.h"
#include "core/records/page_record.h"

namespace quarnel::exporting::cards {

struct CardSource {
  core::Card card;
  core::PageRecord page;
};

using CardSources = std::vector<CardSource>;

}  // namespace quarnel::exporting::cards
