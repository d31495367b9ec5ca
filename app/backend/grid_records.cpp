#include "app/backend/grid_records.h"

namespace quarnel::app {

LinkFigures link_figures_of(bool analysed, bool outlinks_counted_when_stored) {
  if (analysed) return LinkFigures::all;
  return outlinks_counted_when_stored ? LinkFigures::outlinks : LinkFigures::none;
}

bool link_figure_missing(LinkFigures figures, std::uint8_t column) {
  constexpr std::uint8_t kInlinks = 23, kOutlinks = 25, kLinkScore = 27;
  if (figures == LinkFigures::all || column < kInlinks || column > kLinkScore) return false;
  return column != kOutlinks || figures == LinkFigures::none;
}

}  // namespace quarnel::app
