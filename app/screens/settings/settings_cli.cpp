// The command-line section: the switch that allows the console program,
// what it changes, and each command's help from the console grammar.
#include <QHBoxLayout>
#include <QScrollArea>

#include "app/i18n/translate.h"
#include "app/screens/screen_frame.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/list_rows.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"
#include "cli/grammar.h"

namespace quarnel::app::screens {
namespace {

// "overview" for the program itself, else the command line without it.
std::string command_tab_label(const std::string& command_line) {
  // The trailing space is part of the prefix, so the bare program name does not match and gets the
  // fallback. For a program P, "P a b" gives "a b" and "P" gives "overview".
  const std::string prefix = std::string(cli::kProgramName) + " ";
  if (command_line.starts_with(prefix)) return command_line.substr(prefix.size());
  return "overview";
}

}  // namespace

// Creates the widgets once and returns them with an update function that brings them in line with
// settings_ and cli_command_tab_. The handlers do not touch the widgets: they change that state
// and call render(). The section has no parent here, so whoever takes the KeptSection has to place
// it.
SettingsScreen::KeptSection SettingsScreen::build_cli_section(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  SectionCard card = section_card(palette, section);
  auto* toggle = new ui::ToggleSwitch(QStringLiteral("cli-switch"), settings_.cli_enabled, palette);
  toggle->on_change = [this](bool on) { set_cli_enabled(on); };
  // The line is an empty string and not std::nullopt, so that row.line exists: the next statement
  // and the update function both dereference it. The toggle is made without a parent and gets one
  // from status_row.
  const StatusRow row = status_row("icons/square-terminal.svg", palette.foreground, ui::tr_key("settings.cli.title"),
                                   QString(), palette.muted_foreground, toggle, palette, card.widget);
  row.line->setObjectName(QStringLiteral("cli-state"));
  card.layout->addWidget(row.widget);
  column->addWidget(card.widget);

  SectionHeading effects = section_heading(ui::tr_key("settings.cli.what.title"), std::nullopt, palette, section);
  for (std::string_view key : {"settings.cli.what.disabled", "settings.cli.what.background", "settings.cli.what.help"}) {
    effects.layout->addWidget(ui::render_bullet_line(ui::tr_key(key), palette, effects.widget));
  }
  column->addWidget(effects.widget);

  SectionHeading commands = section_heading(ui::tr_key("settings.cli.commands.title"),
                                            ui::tr_key("settings.cli.commands.hint"), palette, section);
  // The update function keeps a reference to this vector, so the vector has to live as long as the
  // section does.
  const std::vector<cli::CommandHelp>& helps = cli::command_help_texts();
  auto* box = new QWidget(section);
  box->setObjectName(QStringLiteral("cli-commands"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#cli-commands { border: 1px solid %1; border-radius: %2px; }")
                         .arg(ui::css(palette.border))
                         .arg(ui::rem_px(palette, 0.375)));
  QVBoxLayout* box_column = column_layout(box, palette, 0);
  // One pixel on each side keeps the strip and the detail from covering the box's 1 px border.
  box_column->setContentsMargins(1, 1, 1, 1);
  std::vector<ui::TabItem> tabs;
  // Tabs are in the order of `helps`, so a tab's index is also the index of its help text.
  for (const cli::CommandHelp& help : helps) tabs.push_back({command_tab_label(help.path), {}, {}, {}});
  auto* strip = new ui::TabStrip(QStringLiteral("cli-command-tabs"), 13, 40, box);
  strip->set_width_cell(cli_tabs_width_);
  strip->on_select = [this](std::size_t i) {
    cli_command_tab_ = i;
    render();
  };
  box_column->addWidget(strip);
  auto* detail = new QWidget(box);
  QVBoxLayout* detail_column = column_layout(detail, palette, 0.5);
  const int pad = ui::rem_px(palette, 0.75);
  detail_column->setContentsMargins(pad, pad, pad, pad);
  // Path and help text start empty; the update function fills them for the selected tab.
  QLabel* path = text_at(QString(), 0.875, palette, detail, QColor(), QFont::DemiBold);
  detail_column->addWidget(path);
  auto* scroll = new QScrollArea(detail);
  scroll->setObjectName(QStringLiteral("cli-command-help"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(420);
  QLabel* text = mono_text(QString(), palette, scroll);
  // text_at turns wrapping on. It is switched off here so the help keeps its line breaks and
  // columns, and long lines scroll sideways.
  text->setWordWrap(false);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The label fills the scroll area's viewport, which keeps the platform's
  // light colours of its own: the label paints the theme's behind its text.
  text->setStyleSheet(
      QStringLiteral("color: %1; background: %2;").arg(ui::css(palette.foreground), ui::css(palette.muted)));
  scroll->setWidget(text);
  detail_column->addWidget(scroll);
  box_column->addWidget(detail);
  commands.layout->addWidget(box);
  column->addWidget(commands.widget);

  KeptSection kept;
  kept.widget = section;
  // Pointers, `row` and `tabs` are captured by copy because the locals are gone when this runs;
  // only `helps` is held by reference.
  kept.update = [=, this, &helps](const ui::UiPalette& now) {
    // Compared with settings_ and not with the last click, so a switch whose change did not reach
    // settings_ goes back.
    if (toggle->isChecked() != settings_.cli_enabled) toggle->setChecked(settings_.cli_enabled);
    row.line->setText(ui::tr_key(settings_.cli_enabled ? "settings.cli.enabled" : "settings.cli.disabled"));
    set_text_colour(row.line, settings_.cli_enabled ? now.success : now.muted_foreground);
    // Clamps a tab index that is too large: with 5 commands, 7 becomes 4. There must be at least
    // one command, because the unsigned size minus one wraps round at zero.
    const std::size_t selected = std::min(cli_command_tab_, helps.size() - 1);
    strip->set_tabs(tabs, selected, now);
    path->setText(QString::fromStdString(helps[selected].path));
    const QString help = QString::fromStdString(helps[selected].text);
    // The label is resized only when the help differs, so a render that stays on the same tab
    // leaves the scroll area's height alone.
    if (text->text() != help) {
      text->setText(help);
      text->adjustSize();
      // Short help gets its own height plus 4 px, long help stops at the maximum set above: 100 px
      // gives 104, 900 px gives 420. Change both 420s together, or the minimum could exceed the
      // maximum.
      scroll->setMinimumHeight(std::min(420, text->sizeHint().height() + 4));
    }
  };
  return kept;
}

// Renders whatever change_settings returned, so the switch and the state line show what settings_
// now holds.
void SettingsScreen::set_cli_enabled(bool on) {
  (void)change_settings([on](DesktopSettings& s) { s.cli_enabled = on; });
  render();
}

}  // namespace quarnel::app::screens
