// The step the card build runs for each stored page record: whether the page
// gets a card, the card, the agent values the build found stale (the only
// properties it writes back: a value the page itself declares is never
// stored, so a brand the page dropped cannot stay verified), whether its
// HTML is at hand, and its row in the card list. The card build owns the
// walk around it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
  // URLs whose HTML the crawl file keeps beside the record (and is usable).
  std::unordered_set<std::string> pages_with_html;
  std::vector<core::CardProperty> stale_agent_values;
  std::uint64_t pages_without_html = 0;
  std::vector<core::CardRow> card_rows;
};

// The page visitor of the walk: false (stop) once the cancel switch is set.
bool card_page_step(CardBuildWalk& walk, const core::PageRecord& page,
                    const store::PageCardBuilder& builder);

}  // namespace quarnel::service
