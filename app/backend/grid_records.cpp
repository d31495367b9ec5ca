#include "app/backend/grid_records.h"

namespace quarnel::app {

bool link_figure_missing(LinkFigures figures, std::uint8_t column) {
  // The grid's link columns stand in the order of the store's figures.
  constexpr std::uint8_t kInlinks = 23;
  if (column < kInlinks || column >= kInlinks + store::kLinkFigures.size()) return false;
  return !store::has_figure(figures, store::kLinkFigures[column - kInlinks]);
}

}  // namespace quarnel::app
