// The building blocks every settings section is made of: the group heading
// with its optional hint, the bordered card under it, the labelled rows, a
// text at a size and colour, and the icon beside a status.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// A column: the title (0.875 rem, weight 600) over the hint (0.75 rem,
// muted), then whatever the caller appends to `layout`; 1 rem below it.
struct SectionHeading {
  QWidget* widget = nullptr;
  QVBoxLayout* layout = nullptr;
};
SectionHeading section_heading(const QString& title, const std::optional<QString>& hint, const ui::UiPalette& palette,
                               QWidget* parent);

// Padding 1 rem, 1 px border, radius 0.5 rem, 0.5 rem between children.
struct SectionCard {
  QWidget* widget = nullptr;
  QVBoxLayout* layout = nullptr;
};
SectionCard section_card(const ui::UiPalette& palette, QWidget* parent, const QColor& background = QColor());

// A status card's row: the icon (1.25 rem), the title (0.875 rem, weight
// 600) over the line when there is one (0.75 rem), and `trailing` at the
// right end.
struct StatusRow {
  QWidget* widget = nullptr;
  QLabel* title = nullptr;
  QLabel* line = nullptr;  // null without a line
};
StatusRow status_row(std::string_view icon, const QColor& icon_colour, const QString& title,
                     const std::optional<QString>& line, const QColor& line_colour, QWidget* trailing,
                     const ui::UiPalette& palette, QWidget* parent);

// The label column takes the free width; the control sits at the right end.
QWidget* switch_row(const QString& label, const std::optional<QString>& hint, QWidget* control,
                    const ui::UiPalette& palette, QWidget* parent);
// The 210 px label column with the control, the hint below the row.
QWidget* hinted_setting_row(const QString& label, const std::optional<QString>& hint, QWidget* control,
                            const ui::UiPalette& palette, QWidget* parent);

QLabel* text_at(const QString& text, double rem_count, const ui::UiPalette& palette, QWidget* parent,
                const QColor& colour = QColor(), QFont::Weight weight = QFont::Normal, bool wrap = true);
QLabel* mono_text(const QString& text, const ui::UiPalette& palette, QWidget* parent, const QColor& colour = QColor());
QLabel* icon_label(std::string_view icon, double rem_count, const QColor& colour, const ui::UiPalette& palette,
                   QWidget* parent);

// A kit button drawn faded while disabled.
void fade_when_disabled(QWidget* button, const ui::UiPalette& palette);

// A row or column layout with no margins and the gap in rem.
QHBoxLayout* row_layout(QWidget* owner, const ui::UiPalette& palette, double gap_rem);
QVBoxLayout* column_layout(QWidget* owner, const ui::UiPalette& palette, double gap_rem);

}  // namespace quarnel::app::screens
