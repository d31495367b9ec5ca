/*
 * Builds the block for a view without content, a turning loader and a framed panel. EmptyState's
 * constructor creates the icon and both labels once and ends with restyle, which draws the icon
 * and sets the colours, so a theme change runs the same code as construction. Texts arrive
 * separately through set_texts, and either can change without the other; empty_state does both
 * steps in one call.
 */
#include "app/ui/empty_state.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

namespace {

// The pixmap is coloured once and only the painter turns, so another colour needs another spinner.
// Steps of 30 degrees every 80 ms make a full turn in 12 steps, 960 ms.
class Spinner : public QWidget {
 public:
  Spinner(const QColor& colour, int side, QWidget* parent)
      : QWidget(parent), pixmap_(icon_pixmap("icons/loader.svg", side, colour)) {
    setObjectName("loading-spinner");
    setFixedSize(side, side);
    timer_ = new QTimer(this);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // It turns only while it is seen: a kept row hides it between runs.
  void showEvent(QShowEvent*) override { timer_->start(); }
  void hideEvent(QHideEvent*) override { timer_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre first, so the rotation turns about it; a 16 by 16 pixmap is
    // then drawn from (-8, -8).
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    painter.drawPixmap(QPointF(-pixmap_.width() / 2.0, -pixmap_.height() / 2.0), pixmap_);
  }

 private:
  QPixmap pixmap_;
  QTimer* timer_ = nullptr;
  int angle_ = 0;
};

}  // namespace

QWidget* bordered_panel(const UiPalette& palette, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName("bordered-panel");
  panel->setAttribute(Qt::WA_StyledBackground);
  // The overlay is white at alpha 8 of 255, about 3 %, on a dark theme and black at alpha 4, about
  // 1.6 %, on a light one.
  const QColor background = palette.dark ? placed_over(palette.background, QColor(255, 255, 255, 8))
                                         : placed_over(palette.background, QColor(0, 0, 0, 4));
  // The id selector keeps the border and fill off the widgets a caller adds; a rule without a
  // selector would reach them too.
  panel->setStyleSheet(QStringLiteral("QWidget#bordered-panel { border: 1px solid %1; border-radius: %2px; "
                                      "background: %3; }")
                           .arg(css(palette.border))
                           .arg(rem_px(palette, 0.375))
                           .arg(css(background)));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(rem_px(palette, 0.75), rem_px(palette, 0.5), rem_px(palette, 0.75), rem_px(palette, 0.5));
  column->setSpacing(0);
  return panel;
}

QWidget* loading_spinner(const QColor& colour, int side, QWidget* parent) { return new Spinner(colour, side, parent); }

// icon_path_ keeps a view of the characters, not a copy, and restyle reads it again, so they must
// outlive the block, as a string literal's do.
EmptyState::EmptyState(std::string_view icon_path, const UiPalette& palette, QWidget* parent,
                       EmptyStateSize size)
    : QWidget(parent), icon_path_(icon_path), icon_rem_(size == EmptyStateSize::dock ? 1.5 : 2) {
  setObjectName(QStringLiteral("empty-state"));
  if (size == EmptyStateSize::view) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(this);
  const int pad = rem_px(palette, size == EmptyStateSize::screen ? 1.5 : 1);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(rem_px(palette, 0.5));
  // This stretch and the equal one at the end centre the block vertically.
  column->addStretch(1);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("empty-icon"));
  icon_->setAlignment(Qt::AlignCenter);
  column->addWidget(icon_);
  title_ = sized_label(QString(), 0.875, palette, this);
  title_->setObjectName(QStringLiteral("empty-title"));
  QFont font = title_->font();
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  column->addWidget(title_);
  body_ = sized_label(QString(), 0.75, palette, this);
  body_->setObjectName(QStringLiteral("empty-body"));
  body_->setAlignment(Qt::AlignCenter);
  body_->setWordWrap(true);
  body_->setMaximumWidth(360);
  // Centred by stretches, not by an alignment: a layout item with an
  // alignment is sized from its size hint, so a wrapped body got the height
  // of fewer lines than it wraps to and was cut.
  // The body takes the room first, up to its maximum width.
  auto* centred = new QHBoxLayout();
  centred->addStretch(1);
  // The factors 1, 10 and 1 offer the body ten twelfths of the row. In a row of 600 px that would
  // be 500, so the maximum of 360 holds and each side takes about 120.
  centred->addWidget(body_, 10);
  centred->addStretch(1);
  column->addLayout(centred);
  column->addStretch(1);
  // Comes last, since it writes to the icon and both labels.
  restyle(palette);
}

void EmptyState::set_texts(const QString& title, const QString& body) {
  title_->setText(title);
  body_->setText(body);
}

void EmptyState::restyle(const UiPalette& palette) {
  const int side = rem_px(palette, icon_rem_);
  icon_->setPixmap(icon_pixmap(icon_path_, side, with_alpha_times(palette.muted_foreground, 0.7)));
  // The height is fixed to the new side, so the label grows or shrinks with the icon.
  icon_->setFixedHeight(side);
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.foreground)));
  body_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
}

EmptyState* empty_state(std::string_view icon_path, const QString& title, const QString& body,
                        const UiPalette& palette, QWidget* parent, EmptyStateSize size) {
  auto* block = new EmptyState(icon_path, palette, parent, size);
  block->set_texts(title, body);
  return block;
}

}  // namespace quarnel::app::ui
