/*
 * Draws the plug-ins screen from two pieces of state: the list last read from the backend and the
 * result tab last loaded. The constructor builds the widgets without their texts, and render()
 * fills them, styling the header first, then the cards, then the tab. Reloading or switching a
 * plug-in goes to the backend, after which the list is read again instead of being patched here.
 * Cards are matched by plug-in id and reused between renders. A tab's rows are loaded on the
 * background executor, one load at a time.
 */
#include "app/screens/plugins/plugins_screen.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app/screens/plugins/plugin_tab_cells.h"
#include "app/screens/plugins/plugin_tab_view.h"
#include "app/screens/screen_widgets.h"
#include "app/screens/text_table.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/flow_layout.h"
#include "app/ui/list_rows.h"
#include "app/ui/retained_rows.h"
#include "app/screens/screen_frame.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/screen_header.h"
#include "app/ui/sized_label.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr const char* kReloadIcon = "icons/refresh-cw.svg";
constexpr const char* kFolderIcon = "icons/folder-open.svg";
constexpr const char* kPlugIcon = "icons/puzzle.svg";

// The default for folder_opener_; the screen calls through that member and not this function
// directly.
void open_in_file_manager(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace

// Widgets are created with empty texts because render() sets them, in whatever language is
// current. The refresh at the end therefore has to come after every widget exists and is placed.
PluginsScreen::PluginsScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), folder_opener_(open_in_file_manager) {
  const ui::UiPalette palette = ui_palette();
  const ScreenFrame frame = screen_frame(this, QStringLiteral("screen-plugins"), palette, true);
  QVBoxLayout* column = frame.column;
  QWidget* actions = frame.actions;
  QHBoxLayout* action_row = frame.action_row;
  header_ = frame.header;
  reload_ = ui::kit_button(QStringLiteral("pl-reload"), QString(), ui::ButtonStyle::Outline,
                           palette, actions, kReloadIcon);
  folder_ = ui::kit_button(QStringLiteral("pl-folder"), QString(), ui::ButtonStyle::Outline,
                           palette, actions, kFolderIcon);
  action_row->addWidget(reload_);
  action_row->addWidget(folder_);

  body_ = scroll_area(QStringLiteral("plugins"), this);
  auto* content = new QWidget;
  auto* content_column = new QVBoxLayout(content);
  const int inset = ui::rem_px(palette, 1.25);
  content_column->setContentsMargins(inset, inset, inset, inset);
  content_column->setSpacing(ui::rem_px(palette, 1.25));
  cards_ = new QWidget(content);
  grid_ = new QGridLayout(cards_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(ui::rem_px(palette, 0.75));
  content_column->addWidget(cards_);
  tab_panel_ = new QWidget(content);
  tab_panel_->setObjectName(QStringLiteral("pl-tab-panel"));
  auto* tab_column = new QVBoxLayout(tab_panel_);
  tab_column->setContentsMargins(0, 0, 0, 0);
  tab_column->setSpacing(ui::rem_px(palette, 0.5));
  tab_heading_ = ui::sized_label(QString(), 0.875, palette, tab_panel_);
  tab_heading_->setObjectName(QStringLiteral("pl-tab-heading"));
  set_weight(tab_heading_, QFont::DemiBold);
  tab_column->addWidget(tab_heading_);
  tab_note_ = ui::sized_label(QString(), 0.8125, palette, tab_panel_);
  tab_note_->setObjectName(QStringLiteral("pl-tab-note"));
  tab_note_->setWordWrap(true);
  tab_column->addWidget(tab_note_);
  tab_table_ = new TextTable(palette, tab_panel_);
  tab_table_->setObjectName(QStringLiteral("pl-tab-table"));
  tab_column->addWidget(tab_table_);
  // Stays hidden until a tab has been loaded; render_tab() then shows it.
  tab_panel_->hide();
  content_column->addWidget(tab_panel_);
  // Takes up the spare height, so the cards and the tab stay at the top of the scroll area.
  content_column->addStretch(1);
  body_->setWidget(content);
  column->addWidget(body_, 1);

  connect(reload_, &QPushButton::clicked, this, [this] { reload_plugins_action(); });
  connect(folder_, &QPushButton::clicked, this, [this] { open_folder(); });
  // A new theme needs no new list: render() fetches the palette again and passes it to the header,
  // the cards and the tab.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
    shown_columns_ = 0;
    render();
  });
  refresh();
}

// Measures the whole window, not this widget, so anything beside the screen does not shift the
// limit. A window 1023 px wide gives one column, 1024 px gives two.
int PluginsScreen::columns_for_width() const {
  const int w = window() != nullptr ? window()->width() : width();
  return w < kPluginGridWidth ? 1 : 2;
}

// Asks the backend on the calling thread, then redraws. The list has to be replaced before
// render(), which reads cards and tab title from it.
void PluginsScreen::refresh() {
  plugins_ = context_.backend->list_plugins();
  shown_columns_ = 0;
  render();
}

// The summary is shown as it came; only the kind of toast depends on whether it has more than one
// line. The list is read again after a failed reload too, so errors of single plug-ins reach their
// cards.
void PluginsScreen::reload_plugins_action() {
  const std::string summary = context_.backend->reload_plugins();
  if (context_.notify)
    context_.notify(reload_failed(summary) ? ui::ToastKind::Error : ui::ToastKind::Success,
                    summary);
  refresh();
}

// Reads the list back afterwards, so the switch ends up showing the state the backend reports and
// not merely the one that was clicked.
void PluginsScreen::set_plugin_enabled(const std::string& id, bool enabled) {
  context_.backend->set_plugin_enabled(id, enabled);
  refresh();
}

void PluginsScreen::open_folder() {
  if (folder_opener_) folder_opener_(context_.backend->plugins_dir());
}

void PluginsScreen::open_plugin_tab(const std::string& id) {
  // A click during a load is dropped, not queued, so two results cannot arrive in an unexpected
  // order.
  if (tab_loading_) return;
  tab_loading_ = true;
  BackendHandle backend = context_.backend;
  // The work gets its own copies of the backend handle and the id and does not touch the screen;
  // members are used only in the second function, which receives the result.
  ui::run_ui_task<Failable<PluginTab>>(
      ui::background_executor(), [backend, id] { return backend->plugin_tabs(id); }, this,
      [this, id](Failable<PluginTab> tab) {
        // Cleared before the result is looked at, so a failed load does not block the next one.
        tab_loading_ = false;
        if (!tab) {
          if (context_.notify) context_.notify(ui::ToastKind::Error, id + ": " + tab.error());
          // On failure the tab shown before, if there is one, stays in place.
          return;
        }
        // The raw tab is kept, not its rendered form, so later renders can translate the heading
        // again and pick up a changed title.
        active_tab_ = std::make_pair(id, std::move(*tab));
        render();
      });
}

// A language change rewrites the texts from the stored list and tab, without asking the backend.
void PluginsScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    shown_columns_ = 0;
    render();
  }
}

void PluginsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Dragging the window edge sends many resize events; a redraw happens only when the width
  // crosses the limit and the column count differs from the one render_cards() last stored.
  if (columns_for_width() != shown_columns_) render();
}

// Can be called at any time and any number of times once the widgets exist. The palette is fetched
// once and handed down, so header, cards and tab agree on it.
void PluginsScreen::render() {
  const ui::UiPalette palette = ui_palette();
  header_->restyle(palette);
  header_->set_texts(ui::tr_key("plugins.title"), ui::tr_key("plugins.subtitle"));
  reload_->setText(ui::tr_key("plugins.reload"));
  folder_->setText(ui::tr_key("plugins.open_folder"));
  ui::style_kit_button(reload_, ui::ButtonStyle::Outline, palette, kReloadIcon);
  ui::style_kit_button(folder_, ui::ButtonStyle::Outline, palette, kFolderIcon);
  render_cards(palette);
  render_tab(palette);
}

// One plug-in's card: its name, byline and switch, what it does, its hooks,
// its error and the button of its tab; built once and told the row again.
class PluginCard : public QWidget {
 public:
  // Builds the fixed parts and connects them; the content comes later through set_plugin(). The
  // connections capture the id by value and the screen by pointer, which holds because the card
  // sits in the screen's own widget tree.
  PluginCard(PluginsScreen* screen, const std::string& id, const ui::UiPalette& palette, QWidget* parent)
      : QWidget(parent), id_(id) {
    setObjectName(QStringLiteral("pl-card-") + QString::fromStdString(id));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    const int pad = ui::rem_px(palette, 1);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(ui::rem_px(palette, 0.5));
    auto* first = new QWidget(this);
    auto* first_row = new QHBoxLayout(first);
    first_row->setContentsMargins(0, 0, 0, 0);
    first_row->setSpacing(ui::rem_px(palette, 0.5));
    icon_ = new QLabel(first);
    // Without the icon file the label is hidden, so it leaves no gap before the name.
    icon_->setVisible(ui::icon_svg(kPlugIcon).has_value());
    first_row->addWidget(icon_);
    name_ = ui::sized_label(QString(), 0.875, palette, first);
    set_weight(name_, QFont::DemiBold);
    first_row->addWidget(name_);
    byline_ = colour_label(QString(), 0.75, palette.muted_foreground, palette, first);
    first_row->addWidget(byline_);
    first_row->addStretch(1);
    toggle_ = new ToggleSwitch(QStringLiteral("pl-") + QString::fromStdString(id), palette, first);
    // The user's click only: a change set here from the list is not one.
    connect(toggle_, &QAbstractButton::clicked, this, [screen, id](bool on) { screen->set_plugin_enabled(id, on); });
    first_row->addWidget(toggle_);
    column->addWidget(first);
    description_ = colour_label(QString(), 0.8125, palette.muted_foreground, palette, this);
    description_->setWordWrap(true);
    column->addWidget(description_);
    hooks_ = new QWidget(this);
    hooks_->setObjectName(QStringLiteral("pl-hooks-") + QString::fromStdString(id));
    flow_ = new ui::FlowLayout(hooks_, ui::rem_px(palette, 0.25));
    column->addWidget(hooks_);
    error_ = colour_label(QString(), 0.75, palette.danger, palette, this);
    error_->setObjectName(QStringLiteral("pl-error-") + QString::fromStdString(id));
    error_->setWordWrap(true);
    column->addWidget(error_);
    open_ = ui::kit_button(QStringLiteral("pl-tab-") + QString::fromStdString(id), QString(), ui::ButtonStyle::Outline,
                           palette, this);
    connect(open_, &QPushButton::clicked, this, [screen, id] { screen->open_plugin_tab(id); });
    column->addWidget(open_, 0, Qt::AlignLeft);
    // In a two-column row the shorter card is stretched to its neighbour's height; this keeps its
    // content at the top.
    column->addStretch(1);
  }

  // Runs on each render for new and reused cards alike, so it has to set or hide each changing
  // part and leave nothing from the previous row. Costly parts, the style sheet and the chips, are
  // redone only when their input changed.
  void set_plugin(const PluginRow& plugin, const ui::UiPalette& palette) {
    if (watch_.changed(palette)) {
      // The selector names this card's object, so the border and background do not spread to the
      // labels and buttons inside it.
      setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                        .arg(objectName(), ui::css(palette.secondary), ui::css(palette.border))
                        .arg(ui::rem_px(palette, 0.5)));
      icon_->setPixmap(ui::icon_pixmap(kPlugIcon, ui::rem_px(palette, 1), palette.foreground));
      toggle_->set_palette(palette);
      ui::style_kit_button(open_, ui::ButtonStyle::Outline, palette);
      for (QWidget* chip : chips_) chip->deleteLater();
      chips_.clear();
      // Chips take their colours when they are created, so a new palette needs new ones. Emptying
      // the remembered texts makes the comparison with the hooks below fail, which rebuilds them.
      chip_texts_.clear();
    }
    name_->setText(QString::fromStdString(plugin.name));
    byline_->setText(ui::qtext(plugin_byline(plugin)));
    set_label_colour(byline_, palette.muted_foreground);
    // After a click the switch already shows the new state, so this writes only if the backend's
    // answer differs from it.
    if (toggle_->isChecked() != plugin.enabled) toggle_->setChecked(plugin.enabled);
    description_->setText(QString::fromStdString(plugin.description));
    set_label_colour(description_, palette.muted_foreground);
    // A chip per hook; the hooks of a plug-in change only with its script.
    if (chip_texts_ != plugin.hooks) {
      // deleteLater() leaves the deletion to the event loop, while the list is cleared at once so
      // that no pointer to an old chip stays in it.
      for (QWidget* chip : chips_) chip->deleteLater();
      chips_.clear();
      for (const std::string& hook : plugin.hooks) {
        chips_.push_back(ui::render_code_chip(ui::qtext(hook), palette, hooks_));
        flow_->addWidget(chips_.back());
      }
      chip_texts_ = plugin.hooks;
    }
    hooks_->setVisible(!plugin.hooks.empty());
    error_->setVisible(plugin.status.has_value());
    // The text is set only when there is a status; otherwise the old one may remain, unseen, in
    // the hidden label.
    if (plugin.status) error_->setText(QString::fromStdString(*plugin.status));
    set_label_colour(error_, palette.danger);
    open_->setVisible(plugin.tab_title.has_value());
    if (plugin.tab_title) open_->setText(ui::tr_key("plugins.open_tab", {arg("title", *plugin.tab_title)}));
    // A disabled plug-in with a tab keeps its button visible but greyed out.
    open_->setEnabled(plugin.enabled);
  }

 private:
  std::string id_;
  // Tells set_plugin() whether the palette differs from the one this card was last styled with.
  PaletteWatch watch_;
  QLabel* icon_;
  QLabel* name_;
  QLabel* byline_;
  ToggleSwitch* toggle_;
  QLabel* description_;
  QWidget* hooks_;
  ui::FlowLayout* flow_;
  std::vector<QWidget*> chips_;
  // The hook names that chips_ was built from, in the same order; the two must be changed
  // together.
  std::vector<std::string> chip_texts_;
  QLabel* error_;
  QPushButton* open_;
};

// Brings the cards in line with plugins_: it reuses or creates one card per plug-in in list order,
// retires those left over, then puts each in its grid cell and fills it.
void PluginsScreen::render_cards(const ui::UiPalette& palette) {
  shown_columns_ = columns_for_width();
  // Both columns are set each time, because a second column that kept its stretch from a wider
  // window would still claim half the width.
  for (int c = 0; c < 2; ++c) grid_->setColumnStretch(c, c < shown_columns_ ? 1 : 0);
  // The cards of listed plug-ins stay; each takes its place in the grid again.
  std::vector<std::pair<std::string, QPointer<PluginCard>>> kept;
  for (const PluginRow& plugin : plugins_) {
    QPointer<PluginCard> card;
    for (auto it = cards_by_id_.begin(); it != cards_by_id_.end(); ++it) {
      // The second test skips entries whose card has been destroyed, since a QPointer turns null
      // by itself; such a plug-in gets a new card.
      if (it->first == plugin.id && it->second) {
        card = it->second;
        // Taking matched entries out means that what is left after the loop belongs to plug-ins no
        // longer listed.
        cards_by_id_.erase(it);
        break;
      }
    }
    if (!card) card = new PluginCard(this, plugin.id, palette, cards_);
    kept.emplace_back(plugin.id, card);
  }
  for (auto& [id, card] : cards_by_id_) {
    if (!card) continue;
    // Taken out of the grid first, so a retired card no longer holds a cell that another card is
    // about to use.
    grid_->removeWidget(card);
    ui::retire_row(card);
  }
  cards_by_id_ = std::move(kept);
  for (std::size_t i = 0; i < cards_by_id_.size(); ++i) {
    PluginCard* card = cards_by_id_[i].second;
    // Fills row by row. With two columns the third card, index 2, goes to row 1, column 0; with
    // one column it goes to row 2. The column count is 1 or 2, so the division is defined.
    const int row = static_cast<int>(i) / shown_columns_;
    const int col = static_cast<int>(i) % shown_columns_;
    int at_row = -1, at_col = -1, span_r = 0, span_c = 0;
    const int index = grid_->indexOf(card);
    // A new card has no index and keeps -1 for both positions, which never equals a real cell, so
    // it is always added below.
    if (index >= 0) grid_->getItemPosition(index, &at_row, &at_col, &span_r, &span_c);
    if (at_row != row || at_col != col) {
      // Only cards whose place changed are moved; the others keep their layout item untouched.
      grid_->removeWidget(card);
      grid_->addWidget(card, row, col);
    }
    // The same index fits both lists because the cards were collected one per plug-in, in the
    // order of plugins_.
    card->set_plugin(plugins_[i], palette);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    if (card->isHidden()) card->show();
  }
}

void PluginsScreen::render_tab(const ui::UiPalette& palette) {
  tab_panel_->setVisible(active_tab_.has_value());
  if (!active_tab_) return;
  // The id stands in as the title when the plug-in is no longer listed or names no tab title, as
  // the loaded rows stay on screen either way.
  std::string title = active_tab_->first;
  for (const PluginRow& plugin : plugins_) {
    if (plugin.id == active_tab_->first && plugin.tab_title) title = *plugin.tab_title;
  }
  const PluginTabView view = plugin_tab_view(title, active_tab_->second);
  tab_heading_->setText(ui::qtext(view.heading));
  tab_note_->setText(ui::qtext(view.note));
  tab_note_->setVisible(!view.note.empty());
  set_text_colour(tab_note_, palette.muted_foreground);
  std::vector<std::vector<TextCell>> rows;
  rows.reserve(view.rows.size());
  // The view's rows already have the width of its columns, and the same count is passed on, so
  // header and body of the table agree.
  for (const auto& cells : view.rows) rows.push_back(plugins::build_plugin_tab_row_cells(cells, view.columns.size()));
  tab_table_->set_palette(palette);
  tab_table_->set_columns(plugins::build_plugin_tab_header_cells(view.columns));
  tab_table_->set_rows(std::move(rows));
}

}  // namespace quarnel::app::screens
