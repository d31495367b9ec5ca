// The step the card build runs for each stored page record: whether the page
// gets a card, the card, the agent values the build found stale (the only
// properties it writes back: a value the page itself declares is never
// stored, so a brand the page dropped cannot stay verified), whether its
// HTML is at hand, and its row in the card list. The card build owns the
// walk around it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cards/card.h"
#include "core/records/page_record.h"
#include "store/page_card_builder.h"

namespace quarnel::service {

struct CardBuildWalk {
  const std::atomic<bool>* cancel = nullptr;  // the build's cancellation switch
  bool cancelled = false;
  std::unordered_map<std::string, std::vector<core::CardProperty>> stored_properties;
  std::unordered_map<std::string, double> priority_values;
  std::unordered_map<std::string, std::uint64_t> bot_hits;
  std::vector<core::CardProperty> stale_agent_values;
  std::uint64_t pages_without_html = 0;
  std::vector<core::CardRow> card_rows;
};

// What one page adds to the walk; a page without a card adds nothing.
struct CardPageOutcome {
  std::optional<core::CardRow> row;
  std::vector<core::CardProperty> stale_agent_values;
  bool without_html = false;
};

// Reads the walk's tables only, so pages may be worked on in parallel.
// `stored_html`: the crawl file keeps usable HTML for the page beside its
// record (records come without it).
CardPageOutcome card_page_outcome(const CardBuildWalk& walk, const core::PageRecord& page,
                                  const store::PageCardBuilder& builder, bool stored_html = false);
// Appends in page order.
void add_card_page_outcome(CardBuildWalk& walk, CardPageOutcome outcome);

// The page visitor of the walk: false (stop) once the cancel switch is set.
bool card_page_step(CardBuildWalk& walk, const core::PageRecord& page,
                    const store::PageCardBuilder& builder);

}  // namespace quarnel::service
