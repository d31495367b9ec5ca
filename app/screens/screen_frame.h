// The frame pieces that screens share: the header bar with a title over a
// subtitle and an element at its right end, and the centred empty state of
// a list with nothing in it.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// A plain widget that draws the background and border its style sheet gives.
class StyledPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A widget that acts on a click, or on Enter or Space while it has the
// focus; the key goes on to the elements around it.
class ActivatedPanel : public StyledPanel {
 public:
  ActivatedPanel(std::function<void()> activate, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> activate_;
};

// A widget with a column layout without margins, for one kept element.
QWidget* new_slot(QWidget* parent);

// At least 64 px high; the title side is "hdr-drag", its subtitle
// "hdr-drag-sub". Built once, told its texts and colours again.
class HeaderBar : public StyledPanel {
 public:
  HeaderBar(QWidget* trailing, const ui::UiPalette& palette, QWidget* parent);
  void set_texts(const QString& title, const QString& subtitle);
  void restyle(const ui::UiPalette& palette);
  QLabel* subtitle_label() const { return subtitle_; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
};
HeaderBar* screen_header_bar(const QString& title, const QString& subtitle, QWidget* trailing,
                             const ui::UiPalette& palette, QWidget* parent);

// Whether the theme changed since the last call: what a kept widget takes
// from the palette is set again only then (a style sheet set anew restyles
// the widget even when it reads the same).
class PaletteWatch {
 public:
  bool changed(const ui::UiPalette& palette);

 private:
  QString seen_;
};

// The colour of a label of text_at, set only when it changes.
void set_text_colour(QLabel* label, const QColor& colour);
// Fills the widget with the colour: scroll areas' contents draw none of their own.
void fill_background(QWidget* widget, const QColor& colour);
// Gives an input the theme's colours: the window's style sheet sets the
// palette of the views inside it from the application's, so the window's
// own palette never reaches them.
void follow_window_palette(QWidget* input);
// The same for every text input, choice box and plain button under `root`.
void theme_inputs(QWidget* root);
// The centred empty state of a list: an icon over a title and a body of
// at most 360 px, built once and told its texts again.
class EmptyPanel : public QWidget {
 public:
  EmptyPanel(std::string_view icon, const ui::UiPalette& palette, QWidget* parent);
  void set_texts(const QString& title, const QString& body);
  void restyle(const ui::UiPalette& palette);

 private:
  std::string icon_;
  QLabel* glyph_;
  QLabel* heading_;
  QLabel* text_;
};

}  // namespace quarnel::app::screens
