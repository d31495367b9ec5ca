#include "app/ui/screen_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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

}  // namespace quarnel::app::ui
