// One pixel meter under the snippet: the caption and the value text on one
// line, and below them a 5 px track with the measured share filled.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/screens/serp/serp_meter.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

QColor width_colour(WidthColour colour, const ui::UiPalette& palette);

class SerpMeterView : public QWidget {
 public:
  SerpMeterView(const QString& id, const ui::UiPalette& palette, QWidget* parent = nullptr);
  void show_look(const QString& label, const MeterLook& look, const ui::UiPalette& palette);
  QString value_text() const { return value_->text(); }
  float fill() const { return fill_; }
  QColor fill_colour() const { return fill_colour_; }
  QColor value_colour() const { return value_colour_; }

 private:
  class Bar;
  QLabel* label_;
  QLabel* value_;
  Bar* bar_;
  float fill_ = 0;
  QColor fill_colour_;
  QColor value_colour_;
};

}  // namespace quarnel::app::screens
