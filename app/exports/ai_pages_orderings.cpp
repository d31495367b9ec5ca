/*
 * Sorts card properties by status rank and tally entries by count. Both sorts are stable, so
 * entries that compare equal keep the order they came in.
 */
#include "app/exports/ai_pages_orderings.h"

#include <algorithm>

namespace quarnel::app {

int property_status_rank(core::PropertyStatus status) {
  using S = core::PropertyStatus;
  switch (status) {
    case S::stale: return 0;
    case S::accepted:
    case S::rejected: return 1;
    // Proposed statuses land here too, but detail_properties drops them before it sorts.
    default: return 2;
  }
}

std::vector<core::CardProperty> detail_properties(const std::vector<core::CardProperty>& properties) {
  std::vector<core::CardProperty> out;
  for (const core::CardProperty& p : properties) {
    if (p.status != core::PropertyStatus::proposed) out.push_back(p);
  }
  std::stable_sort(out.begin(), out.end(), [](const core::CardProperty& a, const core::CardProperty& b) {
    return property_status_rank(a.status) < property_status_rank(b.status);
  });
  return out;
}

// For example b 2, a 2, c 5 becomes c 5, a 2, b 2; "Z" sorts before "a".
void order_missing_tally(std::vector<TallyEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const TallyEntry& a, const TallyEntry& b) {
    if (a.count != b.count) return a.count > b.count;
    // Byte order: no case folding.
    return a.text < b.text;
  });
}

}  // namespace quarnel::app
