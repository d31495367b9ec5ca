#include "app/screens/settings/section_nav_items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "app/ui/icons.h"
#include "app/ui/keyboard_activation.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::settings {
namespace {

// A 32 px row chosen by a click, or by Enter or Space with the focus on it.
class ChoiceRow : public QWidget {
 public:
  ChoiceRow(std::function<void()> choose, QWidget* parent) : QWidget(parent), choose_(std::move(choose)) {
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    ui::activate_on_enter_or_space(this, choose_);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && choose_) choose_();
  }
  void paintEvent(QPaintEvent*) override {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }

 private:
  std::function<void()> choose_;
};

QWidget* row(std::string_view id, std::string_view label_key, std::string_view icon, bool selected, bool check,
             std::function<void()> choose, const ui::UiPalette& palette, QWidget* parent) {
  auto* item = new ChoiceRow(std::move(choose), parent);
  item->setObjectName(ui::qtext(id));
  item->setProperty("selected", selected);
  item->setStyleSheet(QStringLiteral("QWidget#%1 { border-radius: %2px; background: %3; }")
                          .arg(ui::qtext(id))
                          .arg(palette.corner_radius)
                          .arg(selected ? ui::css(palette.muted) : QStringLiteral("transparent")));
  auto* layout = new QHBoxLayout(item);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(8);
  auto* image = new QLabel(item);
  image->setPixmap(ui::icon_pixmap(icon, 16, selected ? palette.foreground : palette.muted_foreground));
  layout->addWidget(image);
  auto* label = new QLabel(ui::tr_key(label_key), item);
  QFont font = label->font();
  font.setWeight(selected ? QFont::Medium : QFont::Normal);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::css(palette.foreground)));
  layout->addWidget(label, 1);
  if (check) {
    auto* mark = new QLabel(item);
    mark->setObjectName(QStringLiteral("check"));
    mark->setPixmap(ui::icon_pixmap("icons/check.svg", 16, palette.foreground));
    layout->addWidget(mark);
  }
  return item;
}

}  // namespace

const std::array<SectionEntry, 8>& settings_sections() {
  static const std::array<SectionEntry, 8> sections = {{
      {"appearance", "settings.section.appearance", "icons/palette.svg"},
      {"rendering", "settings.section.rendering", "icons/globe.svg"},
      {"mcp server", "settings.section.mcp", "icons/plug.svg"},
      {"cli", "settings.section.cli", "icons/square-terminal.svg"},
      {"background service", "settings.section.background", "icons/calendar-clock.svg"},
      {"data & storage", "settings.section.data", "icons/hard-drive.svg"},
      {"crawl defaults", "settings.section.defaults", "icons/sliders-horizontal.svg"},
      {"about and updates", "settings.section.about", "icons/info.svg"},
  }};
  return sections;
}

std::vector<QWidget*> build_section_nav_items(std::size_t current, std::function<void(std::size_t)> select,
                                              const ui::UiPalette& palette, QWidget* parent) {
  std::vector<QWidget*> items;
  for (std::size_t i = 0; i < settings_sections().size(); ++i) {
    const SectionEntry& entry = settings_sections()[i];
    // Choosing the current section again asks for another refresh too.
    items.push_back(row(entry.id, entry.label_key, entry.icon, i == current, false,
                        [select, i] { if (select) select(i); }, palette, parent));
  }
  return items;
}

const std::array<ThemeChoice, 4>& theme_choices() {
  static const std::array<ThemeChoice, 4> choices = {{
      {"th-sys", "settings.theme.system", "icons/monitor.svg", 2},
      {"th-light", "settings.theme.light", "icons/sun.svg", 0},
      {"th-dark", "settings.theme.dark", "icons/moon.svg", 1},
      {"th-custom", "settings.theme.custom", "icons/file-code.svg", 3},
  }};
  return choices;
}

QWidget* build_theme_choice_row(const ThemeChoice& choice, std::uint8_t current,
                                std::function<void(std::uint8_t)> set_theme, const ui::UiPalette& palette,
                                QWidget* parent) {
  const bool selected = choice.value == current;
  return row(choice.id, choice.label_key, choice.icon, selected, selected,
             [set_theme, value = choice.value] { if (set_theme) set_theme(value); }, palette, parent);
}

}  // namespace quarnel::app::settings
