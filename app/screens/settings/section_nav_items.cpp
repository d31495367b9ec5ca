/*
 * Builds the clickable rows of the settings navigation and of the theme selector, and moves the
 * selected look between them without rebuilding. Both kinds go through choice_row, which creates
 * the widget, and apply_look, which styles it; nav_look and theme_look compute the look from the
 * selected state and the palette. A click or key press only calls the given callback: the look
 * here changes when the caller runs set_current_nav_item or set_current_theme_row.
 */
#include "app/screens/settings/section_nav_items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "app/screens/screen_frame.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/ui/keyboard_activation.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::settings {
namespace {

// A 32 px row chosen by a click, or by Enter or Space with the focus on it;
// the key goes no further.
class ChoiceRow : public screens::StyledPanel {
 public:
  ChoiceRow(std::function<void()> choose, QWidget* parent) : StyledPanel(parent), choose_(std::move(choose)) {
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    ui::activate_on_enter_or_space(this, choose_);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the row does nothing, so a press can be taken back by dragging off the
    // row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && choose_) choose_();
  }

 private:
  std::function<void()> choose_;
};

// Both looks start their rules with this. Qt doesn't apply a property selector again when the
// property changes later, so choice_row sets the kind before apply_look installs the sheet.
const QString kSelector = QStringLiteral("QWidget[kind=\"settings-choice\"]");

struct RowLook {
  QString style;  // the row's own style sheet
  // Read only while choice_row builds the icon; apply_look doesn't recolour it, so a look has to
  // give the same colour whether selected or not.
  QColor icon;
  QFont::Weight weight = QFont::Normal;
  bool check = false;
};

// The row's look: its style sheet, the weight of its label and the check
// mark; set again when the choice moves.
void apply_look(QWidget* item, bool selected, const RowLook& look) {
  item->setProperty("selected", selected);
  // Setting a style sheet makes Qt style the row and its children again, so a row whose look stays
  // the same is skipped.
  if (item->styleSheet() != look.style) item->setStyleSheet(look.style);
  if (auto* label = item->findChild<QLabel*>(QStringLiteral("choice-label"))) {
    QFont font = label->font();
    if (font.weight() != look.weight) {
      font.setWeight(look.weight);
      label->setFont(font);
    }
  }
  // Navigation rows are built without this child, so look.check has no effect on them.
  if (auto* mark = item->findChild<QLabel*>(QStringLiteral("check"))) mark->setVisible(look.check);
}

ChoiceRow* choice_row(std::string_view id, const QString& label, std::string_view icon, bool selected,
                      const RowLook& look, bool with_check, std::function<void()> choose, const ui::UiPalette& palette,
                      QWidget* parent) {
  auto* item = new ChoiceRow(std::move(choose), parent);
  item->setObjectName(ui::qtext(id));
  // A property selector: ids like "mcp server" hold spaces, and the rule
  // must not reach the row's labels.
  item->setProperty("kind", "settings-choice");
  QHBoxLayout* layout = screens::row_layout(item, palette, 0.5);
  layout->setContentsMargins(ui::rem_px(palette, 0.75), 0, ui::rem_px(palette, 0.75), 0);
  layout->addWidget(screens::icon_label(icon, 1, look.icon, palette, item));
  QLabel* text = screens::text_at(label, 0.875, palette, item, QColor(), look.weight, false);
  text->setObjectName(QStringLiteral("choice-label"));
  // The stretch gives the label the spare width and so pushes the check mark to the far end of the
  // row.
  layout->addWidget(text, 1);
  if (with_check) {
    QLabel* mark = screens::icon_label("icons/check.svg", 1, palette.primary, palette, item);
    mark->setObjectName(QStringLiteral("check"));
    layout->addWidget(mark);
  }
  // Has to come after the children are added, since apply_look finds the label and the mark by
  // their object names.
  apply_look(item, selected, look);
  return item;
}

RowLook nav_look(bool selected, const ui::UiPalette& palette) {
  RowLook look;
  // The first arg call fills %1, in both places, and %2 together; the next two fill %3 and %4. A
  // selected row gets the same colour for hover, so pointing at it changes nothing.
  look.style = QStringLiteral("%1 { background: %2; border-radius: %3px; } %1:hover { background: %4; }")
                   .arg(kSelector, selected ? ui::css(palette.muted) : QStringLiteral("transparent"))
                   .arg(ui::rem_px(palette, 0.375))
                   .arg(selected ? ui::css(palette.muted) : ui::css(palette.secondary));
  look.icon = palette.muted_foreground;
  look.weight = selected ? QFont::Medium : QFont::Normal;
  return look;
}

RowLook theme_look(bool selected, const ui::UiPalette& palette) {
  RowLook look;
  // The rows stand side by side: a border tells each choice from the next.
  look.style = QStringLiteral("%1 { background: %2; border: %3px solid %4; border-radius: %5px; }")
                   .arg(kSelector, selected ? ui::css(palette.muted) : ui::css(palette.background))
                   .arg(selected ? 2 : 1)
                   .arg(selected ? ui::css(palette.primary) : ui::css(palette.border))
                   .arg(ui::rem_px(palette, 0.5));
  look.icon = palette.foreground;
  look.weight = QFont::Medium;
  look.check = selected;
  return look;
}

}  // namespace

std::vector<QWidget*> build_section_nav_items(SettingsSection current, std::function<void(SettingsSection)> select,
                                              const ui::UiPalette& palette, QWidget* parent) {
  std::vector<QWidget*> items;
  for (const screens::SettingsSectionRow& entry : screens::settings_section_table()) {
    const bool selected = entry.section == current;
    items.push_back(choice_row(entry.name, ui::qtext(screens::settings_section_label(entry.section)), entry.icon,
                               selected, nav_look(selected, palette), false,
                               [select, section = entry.section] { if (select) select(section); }, palette, parent));
  }
  return items;
}

void set_current_nav_item(const std::vector<QWidget*>& items, SettingsSection current, const ui::UiPalette& palette) {
  const auto& table = screens::settings_section_table();
  // Pairs item i with table row i, so the items must be those of build_section_nav_items in their
  // original order. The two bounds stop at the shorter list.
  for (std::size_t i = 0; i < items.size() && i < table.size(); ++i) {
    const bool selected = table[i].section == current;
    apply_look(items[i], selected, nav_look(selected, palette));
  }
}

const std::array<ThemeChoice, 4>& theme_choices() {
  static const std::array<ThemeChoice, 4> choices = {{
      {"th-sys", "settings.theme.system", "icons/monitor.svg", ThemeMode::System},
      {"th-light", "settings.theme.light", "icons/sun.svg", ThemeMode::Light},
      {"th-dark", "settings.theme.dark", "icons/moon.svg", ThemeMode::Dark},
      {"th-custom", "settings.theme.custom", "icons/file-code.svg", ThemeMode::Custom},
  }};
  return choices;
}

QWidget* build_theme_choice_row(const ThemeChoice& choice, ThemeMode current, std::function<void(ThemeMode)> set_theme,
                                const ui::UiPalette& palette, QWidget* parent) {
  const bool selected = choice.value == current;
  // The check mark is built for unselected rows too and only hidden, so that set_current_theme_row
  // can show it later.
  return choice_row(choice.id, ui::tr_key(choice.label_key), choice.icon, selected, theme_look(selected, palette), true,
                    [set_theme, value = choice.value] { if (set_theme) set_theme(value); }, palette, parent);
}

// Changes this one row only. When the theme changes, the row that loses the choice needs a call as
// well, each with the choice it was built from.
void set_current_theme_row(QWidget* row, const ThemeChoice& choice, ThemeMode current, const ui::UiPalette& palette) {
  const bool selected = choice.value == current;
  apply_look(row, selected, theme_look(selected, palette));
}

}  // namespace quarnel::app::settings
