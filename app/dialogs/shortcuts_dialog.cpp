/*
 * Builds the shortcuts dialog from a fixed table of groups and shows each binding as one row.
 * shortcut_groups joins the modifier's name to the keys and keeps the labels as translation keys;
 * render_shortcuts_dialog turns those keys into text while it builds the widgets. The rows sit in
 * a scroll area whose height is worked out last, once the list and the footer button exist and can
 * be measured.
 */
#include "app/dialogs/shortcuts_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <QVBoxLayout>

#include "app/ui/list_rows.h"
#include "app/ui/ui_text.h"

namespace quarnel::app {

// The table is display text and binds no key. With "Ctrl" the first entry reads "Ctrl+N" and the
// tab entry "Ctrl+]  /  Ctrl+[". Groups and entries appear in the dialog in the order they have
// here.
std::vector<ShortcutGroup> shortcut_groups(const std::string& modifier) {
  const std::string m = modifier + "+";
  return {
      {"app.shortcuts.group.crawl",
       {{"app.shortcuts.new_crawl", m + "N"},
        {"app.shortcuts.open_crawl", m + "O"},
        {"app.shortcuts.export_view", m + "E"},
        {"app.shortcuts.start_crawl", m + "Enter"},
        {"app.shortcuts.pause_resume", m + "."},
        {"app.shortcuts.stop", m + "Shift+."},
        {"app.shortcuts.configuration", m + "Shift+C"}}},
      {"app.shortcuts.group.navigate",
       {{"app.shortcuts.search_addresses", m + "F"},
        {"app.shortcuts.next_prev_tab", m + "]  /  " + m + "["},
        {"app.shortcuts.switch_screen", m + "1 \xE2\x80\xA6 " + m + "9"},
        {"app.shortcuts.settings", m + ","},
        {"app.shortcuts.shortcuts", m + "/"}}},
      {"app.shortcuts.group.view",
       {{"app.shortcuts.toggle_sidebar", m + "B"},
        {"app.shortcuts.toggle_right_panel", m + "Alt+R"},
        {"app.shortcuts.toggle_details_panel", m + "Alt+B"},
        {"app.shortcuts.toggle_theme", m + "Shift+T"}}},
  };
}

ui::KitDialog* render_shortcuts_dialog(const std::string& modifier, const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(ui::tr_key("app.shortcuts.title"), 520, palette, parent);
  // The groups scroll when the window is too low for all of them.
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("shortcuts-list"));
  // The list takes the width of the viewport, so the rows follow the dialog's width and no
  // horizontal bar is needed.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Both the scroll area and the widget inside its viewport would otherwise paint their own
  // background over the dialog's.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget(scroll);
  auto* groups = new QVBoxLayout(list);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(ui::rem_px(palette, 0.75));
  for (const ShortcutGroup& group : shortcut_groups(modifier)) {
    auto* box = new QWidget(list);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::rem_px(palette, 0.25));
    auto* title = ui::text_block(ui::tr_key(group.title_key), 0.75, palette, box, palette.muted_foreground);
    // Only the weight of the copied font changes; its other settings stay as text_block left them.
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    column->addWidget(title);
    for (const ShortcutEntry& entry : group.entries) {
      column->addWidget(ui::render_shortcut_row(ui::tr_key(entry.label_key), ui::qtext(entry.keys), palette, box));
    }
    groups->addWidget(box);
  }
  // The scroll area now owns the list, which stays valid for the size hint read below.
  scroll->setWidget(list);
  // The arrows and the page keys scroll the list; Tab reaches Close.
  scroll->setFocusPolicy(Qt::StrongFocus);
  dialog->body()->addWidget(scroll);
  QPushButton* close =
      dialog->add_footer_button(QStringLiteral("shortcuts-close"), ui::tr_key("app.shortcuts.close"), ui::ButtonStyle::Primary);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  // As tall as the list, but no taller than the window leaves beneath the
  // dialog's title, its footer and its margins.
  const int wanted = list->sizeHint().height();
  // Without a parent or a screen to measure, the list gets its full height.
  int room = wanted;
  // An allowance in pixels for all that is not list. If a rem is 16 pixels and the button 36 high,
  // it is 128 + 36 + 16 = 180, so a 600 pixel window leaves 420.
  const int frame = 2 * ui::rem_px(palette, 4) + close->sizeHint().height() + ui::rem_px(palette, 1);
  // The parent may be a small nested widget, so its top-level window is measured.
  if (parent != nullptr) {
    room = parent->window()->height() - frame;
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    room = screen->availableGeometry().height() - frame;
  }
  // With 420 pixels of room, a list of 500 is cut to 420 and scrolls, while one of 300 keeps its
  // 300. The height is fixed here once and does not follow a later resize of the window.
  scroll->setFixedHeight(std::clamp(room, ui::rem_px(palette, 6), wanted));
  return dialog;
}

}  // namespace quarnel::app
