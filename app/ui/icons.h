// The icon set: Lucide's line icons compiled into the program as a Qt
// resource, named by path ("icons/copy.svg"), drawn through QSvgRenderer in
// the colour the caller asks for (the theme's roles, never a fixed black).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::ui {

// The SVG text of a named icon, or none for a name the set lacks.
std::optional<QByteArray> icon_svg(std::string_view path);
// An empty icon for a name the set lacks.
QIcon icon(std::string_view path, const QColor& colour = QColor(0x6b, 0x72, 0x80));
QPixmap icon_pixmap(std::string_view path, int side, const QColor& colour);
// Draws any SVG text; a null pixmap when it does not parse.
QPixmap svg_pixmap(std::string_view svg, int side);
// The icon set's licence text, for the third-party notices.
std::string icon_set_licence();

}  // namespace quarnel::app::ui
