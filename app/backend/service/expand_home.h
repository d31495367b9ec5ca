// A typed folder that starts with the home marker: "~" alone is the user's
// profile folder, "~/rest" the rest below it; any other text (a tilde with a
// backslash among them) stays as typed, and so does everything when the
// profile folder is unknown.
#pragma once

#include <string>

namespace quarnel::app {

std::string expand_home(const std::string& text);

}  // namespace quarnel::app
