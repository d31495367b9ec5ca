/*
 * Lays out a centred icon, title and body, and lets one call to set replace all three along with
 * their sizes and colours. The constructor makes the labels once without any text. set can then be
 * repeated with a new palette or new texts, redrawing the icon if it differs and measuring the
 * body again. empty_state_box does both steps for callers that need the panel filled at once.
 */
#include "app/screens/crawl/empty_state.h"

#include <QLabel>
#include <algorithm>

#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"

namespace quarnel::app::screens {

EmptyPanel::EmptyPanel(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setAlignment(Qt::AlignCenter);
  image_ = new QLabel(this);
  image_->setAlignment(Qt::AlignCenter);
  column_->addWidget(image_);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  column_->addWidget(title_);
  body_ = new QLabel(this);
  body_->setAlignment(Qt::AlignCenter);
  body_->setWordWrap(true);
  // The loading page's body is an address.
  title_->setTextFormat(Qt::PlainText);
  body_->setTextFormat(Qt::PlainText);
  column_->addWidget(body_, 0, Qt::AlignHCenter);
}

QString EmptyPanel::title() const { return title_->text(); }

void EmptyPanel::set(const QString& icon, const QString& title, const QString& body, const ui::UiPalette& palette) {
  const int pad = ui::rem_px(palette, 1.5);
  column_->setContentsMargins(pad, pad, pad, pad);
  column_->setSpacing(ui::rem_px(palette, 0.5));
  const int side = ui::rem_px(palette, 2);
  const QColor colour = ui::with_alpha_times(palette.muted_foreground, 0.7);
  // The last icon, colour and size are kept so that a repeated set with the same look skips
  // drawing the pixmap.
  if (icon != icon_ || colour.rgba() != icon_colour_ || side != icon_side_) {
    icon_ = icon;
    icon_colour_ = colour.rgba();
    icon_side_ = side;
    image_->setPixmap(ui::icon_pixmap(icon.toStdString(), side, colour));
  }
  set_label_font(title_, 0.875, QFont::DemiBold, palette);
  title_->setText(title);
  set_tone(title_, palette.foreground, palette);
  body_->setVisible(!body.isEmpty());
  // An empty body is hidden above, so its font, colour and measurements can wait for a text.
  if (body.isEmpty()) return;
  set_label_font(body_, 0.75, QFont::Normal, palette);
  set_tone(body_, palette.muted_foreground, palette);
  body_->setText(body);
  // A fixed width gives the wrapped text its full height in the centred column.
  const int width = std::min(360, body_->fontMetrics().horizontalAdvance(body) + 8);
  // The font was set before measuring, as the width depends on it. A body 200 pixels long gets 208
  // and stays on one line; one of 500 is held to 360 and wraps.
  body_->setFixedWidth(width);
  body_->setMinimumHeight(body_->heightForWidth(width));
}

EmptyPanel* empty_state_box(const QString& icon, const QString& title, const QString& body,
                            const ui::UiPalette& palette, QWidget* parent) {
  auto* panel = new EmptyPanel(parent);
  panel->set(icon, title, body, palette);
  return panel;
}

}  // namespace quarnel::app::screens
