// The theme colours the shared widgets and dialogs draw with, by role. The
// window fills it from its active theme and passes it on each build, so no
// widget reads a global theme and every widget can be built without a window.
#pragma once

#include <QColor>
#include <QString>

namespace quarnel::app::ui {

struct UiPalette {
  bool dark = false;
  QColor background{0xff, 0xff, 0xff};
  QColor foreground{0x1c, 0x1c, 0x1e};
  QColor muted{0xf2, 0xf2, 0xf4};
  QColor muted_foreground{0x6b, 0x72, 0x80};
  QColor border{0xe1, 0xe3, 0xe8};
  QColor accent{0xee, 0xf0, 0xf3};
  QColor primary{0xe0, 0x5b, 0x26};
  // Text and icons on the primary colour.
  QColor primary_foreground{0xff, 0xff, 0xff};
  QColor ring{0x3b, 0x82, 0xf6};
  QColor secondary{0xf1, 0xf3, 0xf5};
  QColor success{0x16, 0xa3, 0x4a};
  QColor warning{0xd9, 0x77, 0x06};
  QColor danger{0xdc, 0x26, 0x26};
  QColor info{0x25, 0x63, 0xeb};
  // Pixels.
  double corner_radius = 6;
  // Pixels of one rem: the window's base font size.
  double rem = 16;
  QString mono_family = QStringLiteral("DejaVu Sans Mono");
};

// `colour` with its alpha multiplied by `factor`.
QColor with_alpha_times(const QColor& colour, double factor);
// `top`, with its alpha, composited onto `bottom`; the result keeps `bottom`'s alpha.
QColor placed_over(const QColor& bottom, const QColor& top);
// A colour as a style-sheet value: "rgba(r, g, b, a)".
QString css(const QColor& colour);
// The fill of a selected table row: the muted colour at three quarters
// over the background, light enough (dark enough) that the status colours
// drawn on it keep 4.5:1.
QColor selection_fill(const UiPalette& palette);
// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);
// Pixels of `rem_count` rem.
inline int rem_px(const UiPalette& palette, double rem_count) { return qRound(palette.rem * rem_count); }

}  // namespace quarnel::app::ui
