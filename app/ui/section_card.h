// A collapsible card: a header row that names the section, shows a short
// summary and toggles it, and the section's rows while it is open. The
// screen owns the open flag and flips it in the toggle callback.
#pragma once

#include <QColor>
#include <QString>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// A small pill: the text in `colour` on 16 % of it.
QWidget* tinted_badge(const QString& text, const QColor& colour, const UiPalette& palette, QWidget* parent = nullptr);
// A badge of tinted_badge given another text or colour in place.
void tint_badge(QWidget* badge, const QString& text, const QColor& colour, const UiPalette& palette);

// The card of one section: built once, told its texts and whether it is
// open; its rows are added to rows() once and stay while it is closed.
class SectionCard : public QWidget {
 public:
  SectionCard(std::size_t index, std::function<void()> on_toggle, const UiPalette& palette, QWidget* parent = nullptr);
  // The summary badge is left out while its text is empty.
  void set_texts(const QString& title, const QString& subtitle, const QString& summary);
  void set_expanded(bool expanded, const UiPalette& palette);
  bool expanded() const { return expanded_; }
  QVBoxLayout* rows() const { return rows_; }
  QWidget* badge() const { return badge_; }

 private:
  bool expanded_ = false;
  QLabel* chevron_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* badge_;
  QWidget* body_;
  QVBoxLayout* rows_;
};

}  // namespace quarnel::app::ui
