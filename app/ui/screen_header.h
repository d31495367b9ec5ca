// The header bar at the top of a screen: the title over the subtitle in the
// region by which the window is dragged ("hdr-drag"), and the screen's
// actions at the right.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

class ScreenHeader : public QWidget {
 public:
  // `trailing` may be null; the header takes it over.
  ScreenHeader(const UiPalette& palette, QWidget* trailing, QWidget* parent = nullptr);
  void set_texts(const QString& title, const QString& subtitle);
  void restyle(const UiPalette& palette);
  QLabel* title_label() const { return title_; }
  QLabel* subtitle_label() const { return subtitle_; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
};

// A header with its texts set.
ScreenHeader* header_drag_cell(const QString& title, const QString& subtitle, QWidget* trailing,
                               const UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
