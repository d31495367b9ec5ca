// The screenshot script's crawl-screen steps: they put the crawl screen
// into a repeatable state (an address, a search, a tab or filter, a row, a
// panel) through its ordinary operations. False for a key that is not one.
#pragma once

#include <string>

namespace quarnel::app {
class QuarnelApp;
}

namespace quarnel::app::screens {

bool apply_crawl_step(const std::string& key, const std::string& value, QuarnelApp& root);
// Brings a grid row to the top and repaints the grid at once (`scroll`, `fps`).
void jump_grid_to(QuarnelApp& root, std::uint64_t row);

}  // namespace quarnel::app::screens
