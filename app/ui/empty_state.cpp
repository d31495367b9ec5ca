#include "app/ui/empty_state.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

namespace {

QWidget* empty_block(std::string_view icon_path, const QString& title, const QString& body, const UiPalette& palette,
                     double icon_rem, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName("empty-state");
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(rem_px(palette, 1), rem_px(palette, 1), rem_px(palette, 1), rem_px(palette, 1));
  column->setSpacing(rem_px(palette, 0.5));
  column->addStretch(1);
  auto* image = new QLabel(block);
  image->setObjectName("empty-state-icon");
  image->setAlignment(Qt::AlignCenter);
  const int side = rem_px(palette, icon_rem);
  image->setPixmap(icon_pixmap(icon_path, side, with_alpha_times(palette.muted_foreground, 0.7)));
  image->setFixedHeight(side);
  column->addWidget(image);
  auto* heading = new QLabel(title, block);
  heading->setObjectName("empty-state-title");
  heading->setAlignment(Qt::AlignCenter);
  heading->setWordWrap(true);
  QFont heading_font = heading->font();
  heading_font.setPixelSize(rem_px(palette, 0.875));
  heading_font.setWeight(QFont::DemiBold);
  heading->setFont(heading_font);
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.foreground)));
  column->addWidget(heading);
  auto* text = new QLabel(body, block);
  text->setObjectName("empty-state-body");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setMaximumWidth(360);
  QFont text_font = text->font();
  text_font.setPixelSize(rem_px(palette, 0.75));
  text->setFont(text_font);
  text->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return block;
}

class Spinner : public QWidget {
 public:
  Spinner(const QColor& colour, int side, QWidget* parent)
      : QWidget(parent), pixmap_(icon_pixmap("icons/loader.svg", side, colour)) {
    setObjectName("loading-spinner");
    setFixedSize(side, side);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
    timer->start(80);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    painter.drawPixmap(QPointF(-pixmap_.width() / 2.0, -pixmap_.height() / 2.0), pixmap_);
  }

 private:
  QPixmap pixmap_;
  int angle_ = 0;
};

}  // namespace

QWidget* empty_state_view(std::string_view icon_path, const QString& title, const QString& body,
                          const UiPalette& palette, QWidget* parent) {
  auto* block = empty_block(icon_path, title, body, palette, 2, parent);
  block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return block;
}

QWidget* render_empty_state(std::string_view icon_path, const QString& title, const QString& body,
                            const UiPalette& palette, QWidget* parent) {
  return empty_block(icon_path, title, body, palette, 1.5, parent);
}

QWidget* bordered_panel(const UiPalette& palette, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName("bordered-panel");
  panel->setAttribute(Qt::WA_StyledBackground);
  const QColor background = palette.dark ? placed_over(palette.background, QColor(255, 255, 255, 8))
                                         : placed_over(palette.background, QColor(0, 0, 0, 4));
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

EmptyState::EmptyState(std::string_view icon_path, const UiPalette& palette, QWidget* parent)
    : QWidget(parent), icon_path_(icon_path) {
  setObjectName(QStringLiteral("empty-state"));
  auto* column = new QVBoxLayout(this);
  const int pad = rem_px(palette, 1.5);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(rem_px(palette, 0.5));
  column->addStretch(1);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("empty-icon"));
  icon_->setAlignment(Qt::AlignCenter);
  column->addWidget(icon_, 0, Qt::AlignHCenter);
  title_ = sized_label(QString(), 0.875, palette, this);
  title_->setObjectName(QStringLiteral("empty-title"));
  QFont font = title_->font();
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_, 0, Qt::AlignHCenter);
  body_ = sized_label(QString(), 0.75, palette, this);
  body_->setObjectName(QStringLiteral("empty-body"));
  body_->setAlignment(Qt::AlignCenter);
  body_->setWordWrap(true);
  body_->setMaximumWidth(360);
  column->addWidget(body_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  restyle(palette);
}

void EmptyState::set_texts(const QString& title, const QString& body) {
  title_->setText(title);
  body_->setText(body);
}

void EmptyState::restyle(const UiPalette& palette) {
  icon_->setPixmap(
      icon_pixmap(icon_path_, rem_px(palette, 2), with_alpha_times(palette.muted_foreground, 0.7)));
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.foreground)));
  body_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
}

EmptyState* empty_state(std::string_view icon_path, const QString& title, const QString& body,
                        const UiPalette& palette, QWidget* parent) {
  auto* block = new EmptyState(icon_path, palette, parent);
  block->set_texts(title, body);
  return block;
}

}  // namespace quarnel::app::ui
