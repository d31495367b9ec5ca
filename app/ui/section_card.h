// A collapsible card: a header row that names the section, shows a short
// summary and toggles it, and the section's rows while it is open. The
// screen owns the open flag and flips it in the toggle callback.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// A small pill: the text in `colour` on 16 % of it.
QWidget* tinted_badge(const QString& text, const QColor& colour, const UiPalette& palette, QWidget* parent = nullptr);
// A badge made by tinted_badge, given a new text or colour in place.
void set_tinted_badge(QWidget* badge, const QString& text, const QColor& colour, const UiPalette& palette);

struct SectionCardSpec {
  std::size_t index = 0;
  QString title;
  QString subtitle;
  bool expanded = false;
  // Left out when empty.
  QString summary;
  std::function<void()> on_toggle;
  // Drawn in order while expanded; the card takes them over.
  std::vector<QWidget*> rows;
};

QWidget* render_section_card(const SectionCardSpec& spec, const UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
