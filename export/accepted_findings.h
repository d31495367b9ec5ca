// The catalogue check of accepted findings carried over from an earlier crawl
// into a new one: only acceptances of rules that the current catalogue knows
// as findings survive.
#pragma once

#include <vector>

#include "store/accepted.h"

namespace quarnel::exporting {

// Drops, in place, every record whose rule is not a catalogue id (exact,
// case-sensitive) or names a plain filter; the rest keep their order.
void retain_known_findings(std::vector<store::AcceptedFinding>& records);

}  // namespace quarnel::exporting
