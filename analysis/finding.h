// Finding: what a rule produces for one URL (a catalogue id or a plug-in's
// own id, the URL as stored for the page, an optional detail), and the one
// way a list becomes a detail text. The record is the store's own, so the
// rules' findings go to the writer unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/finding.h"

namespace quarnel::analysis {

using Finding = store::Finding;

// The list rules' limit: every per-page rule lists at most three items.
inline constexpr std::size_t kDetailListLimit = 3;

// At most `limit` texts joined with ", "; with more, the first `limit` and
// " (+N more)". Texts are used as given: nothing is shortened or deduplicated.
std::string summarise_list(const std::vector<std::string>& texts,
                           std::size_t limit = kDetailListLimit);
std::string summarise_list(const std::vector<std::string_view>& texts,
                           std::size_t limit = kDetailListLimit);

}  // namespace quarnel::analysis
