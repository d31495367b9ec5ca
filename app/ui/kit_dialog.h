// The modal dialog every small dialog of the window is built on: a title,
// a fixed width in pixels, a body column and a footer whose buttons stand in
// the order they are added (dismiss first, then act).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include "app/ui/ui_palette.h"

class QLineEdit;

namespace quarnel::app::ui {

enum class ButtonStyle { Outline, Primary, Ghost };

QPushButton* kit_button(const QString& id, const QString& label, ButtonStyle style, const UiPalette& palette,
                        QWidget* parent, const QString& icon_path = {});
// Gives an existing button the look of `style` in `palette` (after a theme change).
void style_kit_button(QPushButton* button, ButtonStyle style, const UiPalette& palette,
                      const QString& icon_path = {});

class KitDialog : public QDialog {
 public:
  KitDialog(const QString& title, int width_px, const UiPalette& palette, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  void set_body_spacing(double rem_count);
  QPushButton* add_footer_button(const QString& id, const QString& label, ButtonStyle style,
                                 const QString& icon_path = {});
  // The buttons of the footer in their order; empty when the dialog has none.
  QList<QPushButton*> footer_buttons() const;
  const UiPalette& palette_in_use() const { return palette_; }

 private:
  UiPalette palette_;
  QVBoxLayout* body_;
  QWidget* footer_ = nullptr;
};

// A dialog is a window of its own, outside the main window's style sheet:
// its text inputs take the theme's colours from here.
void style_dialog_input(QLineEdit* input, const UiPalette& palette);

// Gives a fixed-width dialog the height its wrapped texts need at that width.
void fit_height(QDialog* dialog);

// A text block at `rem_count` rem, in `colour` when it is valid.
QLabel* text_block(const QString& text, double rem_count, const UiPalette& palette, QWidget* parent,
                   const QColor& colour = QColor());

}  // namespace quarnel::app::ui
