// The two fixed orders of the AI pages screen: the properties of a card's
// detail (stale first, then decided, then the rest; proposals left out) and
// the tally of missing information (most reported first, then by text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cards/card.h"

namespace quarnel::app {

// Lower ranks first; proposals have none (they are listed apart).
int property_status_rank(core::PropertyStatus status);
std::vector<core::CardProperty> detail_properties(const std::vector<core::CardProperty>& properties);

struct TallyEntry {
  std::string text;
  std::uint64_t count = 0;
  friend bool operator==(const TallyEntry&, const TallyEntry&) = default;
};
void order_missing_tally(std::vector<TallyEntry>& entries);

}  // namespace quarnel::app
