// The screenshot script's steps for the crawl panels, side tables and
// import dialogs: they open a side table with a filter, open and run the
// import dialogs, and start the AI-fix export, through the same operations
// as the screen's own controls. False for a key that is not one of them.
#pragma once

#include <string>

namespace quarnel::app {
class QuarnelApp;
}

namespace quarnel::app::screens {

bool apply_panels_step(const std::string& key, const std::string& value, QuarnelApp& root);

}  // namespace quarnel::app::screens
