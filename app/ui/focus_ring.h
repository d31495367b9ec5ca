// A ring drawn inside a filled button while it has the keyboard focus. A
// style sheet can only recolour the fill's own edge, which on a page of the
// edge's new colour (the dark theme's) shows nothing; this ring lies inside
// the fill, in the button text's colour, and reads on both themes.
#pragma once

#include <QColor>
#include <QWidget>

namespace quarnel::app::ui {

class FocusRing : public QWidget {
 public:
  // Lays itself over `button` for the button's life.
  explicit FocusRing(QWidget* button);
  void set_colour(const QColor& colour);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

}  // namespace quarnel::app::ui
