// The crawl panels' clickable rows and cards (the summary's tab tree, the
// folders, the findings, the bot cards): a click, or Enter or Space while
// the row has the keyboard focus, runs `on_activate`; other keys go on to
// the parents. Tab stops on it, and while it has the focus it draws a ring
// in the theme's text colour (which stands out on every panel background),
// so a keyboard user sees where the focus is.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

class ActivatableRow : public QWidget {
 public:
  ActivatableRow(const ui::UiPalette& palette, QWidget* parent);
  // The ring's colour after a theme change.
  void set_palette(const ui::UiPalette& palette) { ring_ = palette.foreground; }
  std::function<void()> on_activate;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor ring_;
  int radius_;
};

}  // namespace quarnel::app::screens
