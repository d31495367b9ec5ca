#include "app/ui/empty_state.h"

#include <QVBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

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
