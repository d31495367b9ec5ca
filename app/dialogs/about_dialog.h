// The About dialog: logo, name and version, tagline, the backend that
// answers, and the button that opens the licence notices.
#pragma once

#include <functional>
#include <string>

#include "app/ui/kit_dialog.h"

namespace quarnel::app {

// "Quarnel" + one space + the program's version.
QString product_version_line();

ui::KitDialog* render_about_dialog(const std::string& backend_kind, std::function<void()> open_licences,
                                   const ui::UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app
