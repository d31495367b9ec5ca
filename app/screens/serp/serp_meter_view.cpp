/*
 * Shows one finished MeterLook: two labels carry the caption and the value, and the nested Bar
 * paints the track and its fill. show_look is the one way in; it turns colour roles into palette
 * colours, keeps the results for the getters and passes them to the bar. A new theme or language
 * therefore appears only when show_look is called again.
 */
#include "app/screens/serp/serp_meter_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/screens/screen_widgets.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::screens {

QColor width_colour(WidthColour colour, const ui::UiPalette& palette) {
  // There is no default, so a compiler can warn when a new role is left out; foreground leaves the
  // switch for the return below.
  switch (colour) {
    case WidthColour::success: return palette.success;
    case WidthColour::warning: return palette.warning;
    case WidthColour::danger: return palette.danger;
    case WidthColour::foreground: break;
  }
  return palette.foreground;
}

// A plain painter with no setters: whoever changes its fields must call update() afterwards, or
// the old picture stays.
class SerpMeterView::Bar : public QWidget {
 public:
  explicit Bar(QWidget* parent) : QWidget(parent) { setFixedHeight(5); }
  float fill = 0;
  QColor track;
  QColor colour;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    const QRectF all(0, 0, width(), height());
    painter.drawRoundedRect(all, height() / 2.0, height() / 2.0);
    // At zero the track alone is drawn. Otherwise the fill is a share of the width: 0.5 on a 200
    // px bar paints 100 px.
    if (fill <= 0) return;
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0, 0, width() * fill, height()), height() / 2.0, height() / 2.0);
  }
};

SerpMeterView::SerpMeterView(const QString& id, const ui::UiPalette& palette, QWidget* parent)
    : QWidget(parent) {
  setObjectName(id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.25));
  auto* line = new QWidget(this);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  label_ = ui::sized_label(QString(), 0.75, palette, line);
  value_ = ui::sized_label(QString(), 0.75, palette, line);
  // Built from the meter's id, so the parts of two meters on one screen keep different names.
  value_->setObjectName(id + QStringLiteral("-value"));
  row->addWidget(label_);
  row->addStretch(1);
  row->addWidget(value_);
  column->addWidget(line);
  bar_ = new Bar(this);
  bar_->setObjectName(id + QStringLiteral("-bar"));
  column->addWidget(bar_);
}

void SerpMeterView::show_look(const QString& label, const MeterLook& look,
                              const ui::UiPalette& palette) {
  label_->setText(label);
  set_label_colour(label_, palette.muted_foreground);
  value_->setText(QString::fromStdString(look.value_text));
  value_colour_ = width_colour(look.value_colour, palette);
  set_label_colour(value_, value_colour_);
  fill_ = look.fill;
  fill_colour_ = width_colour(look.fill_colour, palette);
  bar_->fill = fill_;
  bar_->track = palette.muted;
  bar_->colour = fill_colour_;
  bar_->update();
}

}  // namespace quarnel::app::screens
