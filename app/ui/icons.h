// The icon set: small line icons kept in the program as SVG texts, named by
// path ("icons/copy.svg"), drawn in the colour the caller asks for.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <optional>
#include <string_view>

namespace quarnel::app::ui {

// The SVG text of a named icon, or none for a name the set lacks.
std::optional<std::string_view> icon_svg(std::string_view path);
// An empty icon for a name the set lacks.
QIcon icon(std::string_view path, const QColor& colour = QColor(0x6b, 0x72, 0x80));
QPixmap icon_pixmap(std::string_view path, int side, const QColor& colour);
// Draws any SVG text; a null pixmap when it does not parse.
QPixmap svg_pixmap(std::string_view svg, int side);

}  // namespace quarnel::app::ui
