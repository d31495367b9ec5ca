// The system's light or dark appearance. Qt 6.4 has no colour-scheme
// query, so the appearance is read from the platform's own palette (the
// application palette, which the program never replaces: its theme is set
// on its windows), dark when the window colour is darker than the text.
#pragma once

#include <functional>

namespace quarnel::app::platform {

enum class Appearance { light, dark };

Appearance system_appearance();

// Tests stand in for the platform; an empty function restores it.
void set_system_appearance_source(std::function<Appearance()> source);

}  // namespace quarnel::app::platform
