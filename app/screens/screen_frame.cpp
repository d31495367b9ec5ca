#include "app/screens/screen_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QVBoxLayout>

#include "app/screens/settings/settings_blocks.h"

namespace quarnel::app::screens {
namespace {

class Panel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
};

}  // namespace

QWidget* screen_header_bar(const QString& title, const QString& subtitle, QWidget* trailing,
                           const ui::UiPalette& palette, QWidget* parent) {
  auto* bar = new Panel(parent);
  bar->setObjectName(QStringLiteral("screen-header"));
  bar->setMinimumHeight(64);
  bar->setStyleSheet(QStringLiteral("#screen-header { border-bottom: 1px solid %1; background: %2; }")
                         .arg(ui::css(palette.border), ui::css(palette.muted)));
  QHBoxLayout* row = row_layout(bar, palette, 1);
  row->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75), ui::rem_px(palette, 1.25),
                          ui::rem_px(palette, 0.75));
  auto* drag = new QWidget(bar);
  drag->setObjectName(QStringLiteral("hdr-drag"));
  QVBoxLayout* texts = column_layout(drag, palette, 0.125);
  texts->addWidget(text_at(title, 1.125, palette, drag, QColor(), QFont::DemiBold, false));
  QLabel* sub = text_at(subtitle, 0.875, palette, drag, palette.muted_foreground, QFont::Normal, true);
  sub->setObjectName(QStringLiteral("hdr-drag-sub"));
  texts->addWidget(sub);
  row->addWidget(drag, 1);
  if (trailing) row->addWidget(trailing);
  return bar;
}

void fill_background(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QWidget* empty_state_panel(std::string_view icon, const QString& title, const QString& body,
                           const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("empty-state"));
  QVBoxLayout* column = column_layout(box, palette, 0.5);
  const int pad = ui::rem_px(palette, 1.5);
  column->setContentsMargins(pad, pad, pad, pad);
  column->addStretch(1);
  QLabel* glyph = icon_label(icon, 2, ui::with_alpha_times(palette.muted_foreground, 0.7), palette, box);
  column->addWidget(glyph, 0, Qt::AlignHCenter);
  QLabel* heading = text_at(title, 0.875, palette, box, QColor(), QFont::DemiBold, false);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  QLabel* text = text_at(body, 0.75, palette, box, palette.muted_foreground);
  text->setAlignment(Qt::AlignHCenter);
  text->setMaximumWidth(360);
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

}  // namespace quarnel::app::screens
