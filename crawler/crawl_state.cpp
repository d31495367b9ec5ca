/*
 * Converts a crawl state to its stored text and back through one table, so both directions agree.
 */
#include "crawler/crawl_state.h"

#include <array>

namespace quarnel::crawler {

namespace {
// Position is the enum value: 2 gives "paused", and "paused" gives 2.
constexpr std::array<std::string_view, 6> kStateTexts = {"idle",      "running",  "paused",
                                                         "analysing", "finished", "failed"};
}

std::string_view crawl_state_text(CrawlState state) {
  return kStateTexts[static_cast<std::size_t>(state)];
}

std::optional<CrawlState> crawl_state_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kStateTexts.size(); ++i) {
    if (kStateTexts[i] == text) return static_cast<CrawlState>(i);
  }
  return std::nullopt;
}

}  // namespace quarnel::crawler
