// The staging steps of the screenshot script beyond its built-in four:
// each puts the window, a screen or the backend into a repeatable state
// before a capture. A key the program does not know (or whose screen is
// not built yet) is reported as "unknown script step {}".
#pragma once

#include <QWidget>
#include <string>

namespace quarnel::app {
class QuarnelApp;
}

namespace quarnel::app::shot {

void apply_shot_step(const std::string& key, const std::string& value, QuarnelApp& root, QWidget& window);

}  // namespace quarnel::app::shot
