#include "app/ui/screen_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

QWidget* screen_header(const QString& title, const QString& subtitle, QWidget* actions, const UiPalette& palette,
                       QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("screen-header");
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(QStringLiteral("QWidget#screen-header { border-bottom: 1px solid %1; }").arg(css(palette.border)));
  row->setMinimumHeight(64);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(rem_px(palette, 1.25), rem_px(palette, 0.75), rem_px(palette, 1.25),
                             rem_px(palette, 0.75));
  layout->setSpacing(rem_px(palette, 1));

  auto* texts = new QWidget(row);
  texts->setObjectName("hdr-drag");
  texts->setMinimumWidth(0);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rem_px(palette, 0.125));
  auto* title_label = new QLabel(title, texts);
  title_label->setObjectName("hdr-title");
  QFont title_font = title_label->font();
  title_font.setPixelSize(rem_px(palette, 1.125));
  title_font.setWeight(QFont::DemiBold);
  title_label->setFont(title_font);
  title_label->setMinimumWidth(0);
  auto* subtitle_label = new QLabel(subtitle, texts);
  subtitle_label->setObjectName("hdr-subtitle");
  QFont subtitle_font = subtitle_label->font();
  subtitle_font.setPixelSize(rem_px(palette, 0.875));
  subtitle_label->setFont(subtitle_font);
  subtitle_label->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  subtitle_label->setMinimumWidth(0);
  // A long title is cut by the layout rather than widening the header; a
  // long subtitle (German, say) wraps beside the actions instead.
  title_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitle_label->setWordWrap(true);
  QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
  wrapping.setHeightForWidth(true);
  subtitle_label->setSizePolicy(wrapping);
  column->addWidget(title_label);
  column->addWidget(subtitle_label);
  layout->addWidget(texts, 1);
  if (actions != nullptr) {
    actions->setParent(row);
    layout->addWidget(actions, 0);
  }
  return row;
}

ScreenHeader::ScreenHeader(const UiPalette& palette, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("screen-header"));
  setAttribute(Qt::WA_StyledBackground);
  setMinimumHeight(64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(rem_px(palette, 1.25), rem_px(palette, 0.75), rem_px(palette, 1.25),
                          rem_px(palette, 0.75));
  row->setSpacing(rem_px(palette, 1));
  auto* drag = new QWidget(this);
  drag->setObjectName(QStringLiteral("hdr-drag"));
  auto* texts = new QVBoxLayout(drag);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  title_ = sized_label(QString(), 1.125, palette, drag);
  title_->setObjectName(QStringLiteral("hdr-title"));
  QFont font = title_->font();
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  texts->addWidget(title_);
  subtitle_ = sized_label(QString(), 0.875, palette, drag);
  subtitle_->setObjectName(QStringLiteral("hdr-drag-sub"));
  subtitle_->setWordWrap(true);
  texts->addWidget(subtitle_);
  row->addWidget(drag, 1);
  if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter);
  restyle(palette);
}

void ScreenHeader::set_texts(const QString& title, const QString& subtitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
}

void ScreenHeader::restyle(const UiPalette& palette) {
  setStyleSheet(QStringLiteral("#screen-header { background: %1; border-bottom: 1px solid %2; } "
                               "#hdr-title { color: %3; } #hdr-drag-sub { color: %4; }")
                    .arg(css(palette.secondary), css(palette.border), css(palette.foreground),
                         css(palette.muted_foreground)));
}

ScreenHeader* header_drag_cell(const QString& title, const QString& subtitle, QWidget* trailing,
                               const UiPalette& palette, QWidget* parent) {
  auto* header = new ScreenHeader(palette, trailing, parent);
  header->set_texts(title, subtitle);
  return header;
}

}  // namespace quarnel::app::ui
