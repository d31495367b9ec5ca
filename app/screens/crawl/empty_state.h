// The empty state of an area with nothing to show: an icon, a title and a
// short body, centred, with room below for the caller's buttons. Made once
// and set again in place when the language, the theme or the state changes.
#pragma once

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/ui_palette.h"

class QLabel;

namespace quarnel::app::screens {

class EmptyPanel : public QWidget {
 public:
  explicit EmptyPanel(QWidget* parent = nullptr);
  // Texts are translated already; an empty body is left out.
  void set(const QString& icon, const QString& title, const QString& body, const ui::UiPalette& palette);
  // The column below the texts, for the caller's buttons and links.
  QVBoxLayout* column() const { return column_; }
  QString title() const;

 private:
  QVBoxLayout* column_;
  QLabel* image_;
  QLabel* title_;
  QLabel* body_;
  QString icon_;
  QRgb icon_colour_ = 0;
  int icon_side_ = 0;
};

// A new panel holding the state.
EmptyPanel* empty_state_box(const QString& icon, const QString& title, const QString& body,
                            const ui::UiPalette& palette, QWidget* parent);

}  // namespace quarnel::app::screens
