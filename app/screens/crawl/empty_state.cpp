#include "app/screens/crawl/empty_state.h"

#include <QLabel>
#include <algorithm>

#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"

namespace quarnel::app::screens {
namespace {

QLabel* text_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                int weight) {
  QLabel* label = label_of(text, rem, colour, palette, parent, weight);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

QVBoxLayout* empty_state(QWidget* box, const QString& icon, const QString& title, const QString& body,
                         const ui::UiPalette& palette) {
  auto* column = new QVBoxLayout(box);
  column->setAlignment(Qt::AlignCenter);
  const int pad = ui::rem_px(palette, 1.5);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.5));
  auto* image = new QLabel(box);
  image->setPixmap(ui::icon_pixmap(icon.toStdString(), ui::rem_px(palette, 2),
                                   ui::with_alpha_times(palette.muted_foreground, 0.7)));
  image->setAlignment(Qt::AlignCenter);
  column->addWidget(image);
  column->addWidget(text_of(title, 0.875, palette.foreground, palette, box, QFont::DemiBold));
  if (!body.isEmpty()) {
    QLabel* text = text_of(body, 0.75, palette.muted_foreground, palette, box, QFont::Normal);
    text->setWordWrap(true);
    // A fixed width gives the wrapped text its full height in the centred column.
    const int width = std::min(360, text->fontMetrics().horizontalAdvance(text->text()) + 8);
    text->setFixedWidth(width);
    text->setMinimumHeight(text->heightForWidth(width));
    column->addWidget(text, 0, Qt::AlignHCenter);
  }
  return column;
}

QWidget* empty_state_box(const QString& icon, const QString& title, const QString& body, const ui::UiPalette& palette,
                         QWidget* parent) {
  auto* box = new QWidget(parent);
  empty_state(box, icon, title, body, palette);
  return box;
}

}  // namespace quarnel::app::screens
