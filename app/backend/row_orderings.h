// The orders in which the desktop sorts table rows in memory (the demo
// backend's cards, bot hits, imported rows and broken links) where no crawl
// store sorts them. Each is a strict "comes before" test for a stable sort:
// texts by their bytes, an absent value before any present one, false
// before true; the direction reverses the chosen column only, and the
// tie-breaks, where an order has them, always run ascending.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cards/card.h"
#include "store/bot_hits.h"
#include "store/cards.h"
#include "store/imported_data.h"
#include "store/links_read.h"

namespace quarnel::app {

// Kind puts products before pages; built_at sorts by URL; no tie-break.
bool card_row_before(const core::CardRow& a, const core::CardRow& b, store::CardSort sort, bool descending);

// "url", "hits", "last", "errors", "status", "matched", "indexability"; any
// other column, or none, sorts by hits, largest first, whatever the
// direction. Except for "url", ties fall to the URL ascending.
bool bot_hit_row_before(const store::BotHitRow& a, const store::BotHitRow& b, const std::optional<std::string>& sort,
                        bool descending);

// None: URL; "source"; "matched"; else the page's column of that name
// (numbers in the float total order, a cell without one counting as 0;
// texts otherwise), or the URL when no column has the name. No tie-break.
bool imported_row_before(const store::ImportedRow& a, const store::ImportedRow& b,
                         const std::optional<std::string>& sort, bool descending,
                         const std::vector<store::ImportColumn>& columns);

// By the column (descending when asked), then status, destination and
// source ascending; no column: that tie order alone.
bool broken_link_before(const store::BrokenLinkRow& a, const store::BrokenLinkRow& b,
                        const std::optional<std::pair<store::BrokenLinkSort, bool>>& sort);

}  // namespace quarnel::app
