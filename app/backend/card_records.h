// The small records of the AI pages screen's card operations. The cards,
// their queries, scenarios and test runs are the crawl store's; the service's
// card operations are not built yet, so what their answers need here is
// declared here.
#pragma once

#include <cstdint>

namespace quarnel::app {

struct CardBuildSummary {
  std::uint64_t cards = 0;         // cards built
  std::uint64_t without_html = 0;  // of their pages, those with no stored HTML
  friend bool operator==(const CardBuildSummary&, const CardBuildSummary&) = default;
};

struct CardCopyCounts {
  std::uint64_t properties = 0;
  std::uint64_t scenarios = 0;
  friend bool operator==(const CardCopyCounts&, const CardCopyCounts&) = default;
};

// full: every property with its status; published: only what the AI files carry.
enum class CardView : std::uint8_t { full, published };

enum class PropertyDecision : std::uint8_t { accept, reject };

}  // namespace quarnel::app
