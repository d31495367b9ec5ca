// The product logo: one image for the dark theme, one for the light, each
// made once on its first use and shared by every logo element after that.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace quarnel::app {

// The 245 x 256 image of the theme mode.
const QPixmap& logo_image(bool dark);
// The logo at `height` px, width height x 68 / 71, neither growing nor shrinking.
QLabel* app_logo(int height, bool dark, QWidget* parent = nullptr);

}  // namespace quarnel::app
