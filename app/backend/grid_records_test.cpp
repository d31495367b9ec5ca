#include "app/backend/grid_records.h"

#include <gtest/gtest.h>

namespace quarnel::app {
namespace {

// Which link columns show no value: all of them in an older crawl file whose
// analysis has not run, all but Outlinks in a newer one, none once analysed.
TEST(LinkFigures, TheColumnsWithoutAValueYet) {
  const struct {
    bool analysed;
    bool outlinks_counted;
    std::vector<std::uint8_t> missing;
  } cases[] = {
      {true, true, {}},
      {true, false, {}},
      {false, true, {23, 24, 26, 27}},
      {false, false, {23, 24, 25, 26, 27}},
  };
  for (const auto& c : cases) {
    const LinkFigures figures = link_figures_of(c.analysed, c.outlinks_counted);
    std::vector<std::uint8_t> missing;
    for (std::uint8_t column = 0; column <= 60; ++column) {
      if (link_figure_missing(figures, column)) missing.push_back(column);
    }
    EXPECT_EQ(missing, c.missing) << c.analysed << c.outlinks_counted;
  }
}

}  // namespace
}  // namespace quarnel::app
