// Screenshot mode: with QUARNEL_SCREENSHOT naming an output folder, a script
// of steps (QUARNEL_SCRIPT, else "wait=1200;shot=shot;quit") plays against
// the live window once it has painted its first frame: waits, captures to
// PNG, a scroll benchmark, staging steps, quit. Every step runs on the UI
// thread; timers let the window keep rendering between steps.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "app/shot/screenshot_script.h"

namespace quarnel::app {
class QuarnelApp;
}

namespace quarnel::app::shot {

// An environment variable's value when it is set and valid UTF-8.
std::optional<std::string> unicode_env(const char* name);

// Starts the script task when screenshot mode is on; returns at once.
void read_screenshot_script(QWidget* window, QuarnelApp* root);

// "inf", "NaN" or the rate rounded to a whole number, as the benchmark
// line prints frames per second.
std::string fps_text(double frames_per_second);

}  // namespace quarnel::app::shot
