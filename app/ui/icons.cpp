#include "app/ui/icons.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <utility>

namespace quarnel::app::ui {

namespace {

// 24 x 24 line drawings; "currentColor" is replaced by the asked colour.
#define QUARNEL_ICON(body)                                                                                     \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "    \
  "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" body "</svg>"

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kIcons = {{
    {"icons/chevron-down.svg", QUARNEL_ICON("<path d=\"M6 9l6 6 6-6\"/>")},
    {"icons/chevron-right.svg", QUARNEL_ICON("<path d=\"M9 6l6 6-6 6\"/>")},
    {"icons/circle-check.svg", QUARNEL_ICON("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8 12l3 3 5-6\"/>")},
    {"icons/copy.svg", QUARNEL_ICON("<rect x=\"9\" y=\"9\" width=\"11\" height=\"11\" rx=\"2\"/>"
                                    "<path d=\"M5 15V6a2 2 0 0 1 2-2h8\"/>")},
    {"icons/file-text.svg", QUARNEL_ICON("<path d=\"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z\"/>"
                                         "<path d=\"M14 3v5h5M9 13h6M9 17h6\"/>")},
    {"icons/trash.svg", QUARNEL_ICON("<path d=\"M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3\"/>")},
    {"icons/unlink.svg", QUARNEL_ICON("<path d=\"M9 15l-2 2a3 3 0 0 1-4-4l3-3M15 9l2-2a3 3 0 0 1 4 4l-3 3M8 4v2"
                                      "M4 8h2M16 20v-2M20 16h-2\"/>")},
    {"icons/close.svg", QUARNEL_ICON("<path d=\"M6 6l12 12M18 6L6 18\"/>")},
    {"icons/pi.svg", QUARNEL_ICON("<path d=\"M4 7h16M9 7v12M15 7v9a3 3 0 0 0 3 3\"/>")},
    {"icons/braces.svg", QUARNEL_ICON("<path d=\"M8 4H7a2 2 0 0 0-2 2v4l-2 2 2 2v4a2 2 0 0 0 2 2h1"
                                      "M16 4h1a2 2 0 0 1 2 2v4l2 2-2 2v4a2 2 0 0 1-2 2h-1\"/>")},
    {"icons/bug.svg", QUARNEL_ICON("<rect x=\"8\" y=\"7\" width=\"8\" height=\"13\" rx=\"4\"/>"
                                   "<path d=\"M12 11v9M4 13h4M16 13h4M5 8l3 2M19 8l-3 2M9 4l1.5 2M15 4l-1.5 2\"/>")},
}};

#undef QUARNEL_ICON

}  // namespace

std::optional<std::string_view> icon_svg(std::string_view path) {
  for (const auto& [name, svg] : kIcons) {
    if (name == path) return svg;
  }
  return std::nullopt;
}

QPixmap svg_pixmap(std::string_view svg, int side) {
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return {};
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QPixmap icon_pixmap(std::string_view path, int side, const QColor& colour) {
  const auto svg = icon_svg(path);
  if (!svg) return {};
  QString text = QString::fromUtf8(svg->data(), static_cast<qsizetype>(svg->size()));
  text.replace(QStringLiteral("currentColor"), colour.name(QColor::HexRgb));
  const QByteArray utf8 = text.toUtf8();
  return svg_pixmap(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), side);
}

QIcon icon(std::string_view path, const QColor& colour) {
  QIcon out;
  for (int side : {16, 24, 32}) {
    const QPixmap p = icon_pixmap(path, side, colour);
    if (!p.isNull()) out.addPixmap(p);
  }
  return out;
}

}  // namespace quarnel::app::ui
