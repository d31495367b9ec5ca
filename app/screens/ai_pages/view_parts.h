// Small builders the AI pages screen's views share: a slot that holds one
// rebuilt child, text labels at a size in rem, icon labels and rows.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

#include "app/screens/ai_pages/cards_columns.h"
#include "app/ui/ui_palette.h"

class QHBoxLayout;
class QScrollArea;

namespace quarnel::app::ai_pages {

// A container for one child that is built anew on every draw; the old one
// is deleted later, so a click handler may replace the widget it belongs to.
class Slot : public QWidget {
 public:
  explicit Slot(QWidget* parent = nullptr);
  void set(QWidget* child);
  QWidget* child() const { return child_; }

 private:
  QWidget* child_ = nullptr;
};

struct TextStyle {
  double rem = 0.875;
  QColor colour{};  // invalid: the foreground
  int weight = 400;
  bool monospace = false;
  bool elide = false;  // one line, cut with an ellipsis
};
QLabel* text_label(const QString& text, const TextStyle& style, const ui::UiPalette& palette,
                   QWidget* parent = nullptr);
QLabel* icon_label(std::string_view icon, double rem, const QColor& colour, const ui::UiPalette& palette,
                   QWidget* parent = nullptr);
// A vertical scroll area without a frame, drawn on whatever is under it;
// its content follows its width.
QScrollArea* plain_scroll(const char* id, QWidget* parent = nullptr);
// A horizontal row of children without margins.
QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout** layout);

QColor tone(CellTone tone, const ui::UiPalette& palette);

// A drop-down picker's button in the theme's colours.
QWidget* themed_picker(QWidget* button, const ui::UiPalette& palette);

}  // namespace quarnel::app::ai_pages
