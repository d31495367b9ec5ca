/*
 * Shows one of the screen's four side tables at a time and builds the filter buttons that go with
 * it. The screen holds the state both halves read: the flags that pick the table, the models with
 * their filters, and the counts. Views are made when first shown and then kept. Buttons get their
 * labels from the state of the moment, while their menus are listed through callbacks that read
 * the screen again; a choice goes back to the screen or to the table's model.
 */
#include "app/screens/crawl/side/side_tables_area.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/opportunities_delegate.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

QString style_of(const ui::UiPalette& palette) {
  return QStringLiteral(
             "QTableView { background: %1; color: %2; border: none; selection-background-color: %3;"
             " selection-color: %2; }"
             "QTableView QHeaderView::section { background: %1; color: %4; border: none;"
             " border-right: 1px solid %5; border-bottom: 1px solid %5; padding: 0 8px; font-weight: 500; }")
      .arg(ui::css(palette.background), ui::css(palette.foreground), ui::css(ui::selection_fill(palette)),
           ui::css(palette.muted_foreground), ui::css(palette.border));
}

}  // namespace

SideTablesArea::SideTablesArea(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent)
    : QStackedWidget(parent), screen_(screen), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("side-tables"));
  // Connected to the models here and not in made(), so that a count reaches the screen even for a
  // table whose view has not been made.
  for (SideTableModel* model : std::initializer_list<SideTableModel*>{
           screen->broken_table(), screen->opportunities_table(), screen->imported_table(), screen->bot_hits_table()}) {
    // Its row count decides whether the detail panel shows below it.
    connect(model, &SideTableModel::counted, screen_, &CrawlScreen::changed);
  }
}

// `slot` is the member that holds the view, so filling it here makes the next call return early.
// That keeps one view per table, with its scroll position and selection, and connects row_chosen
// once.
SideTableView* SideTablesArea::made(SideTableView*& slot, SideTableModel* model, const char* id,
                                    const char* accessible_key) {
  if (slot != nullptr) return slot;
  slot = new SideTableView(model, QString::fromLatin1(id), dispatch_, this);
  slot->table()->setAccessibleName(ui::tr_key(accessible_key));
  addWidget(slot);
  connect(slot, &SideTableView::row_chosen, screen_, &CrawlScreen::side_row_selected);
  return slot;
}

// The order decides if more than one flag is set: opportunities, broken links, imported data, then
// bot hits. Null means that no side table is on show.
SideTableView* SideTablesArea::shown() {
  if (screen_->show_opportunities) {
    return made(opportunities_, screen_->opportunities_table(), "opps-table", "crawl.opps.table.accessibility");
  }
  if (screen_->show_broken) return made(broken_, screen_->broken_table(), "broken-table", "crawl.broken.table.accessibility");
  if (screen_->show_imported) {
    return made(imported_, screen_->imported_table(), "imported-table", "crawl.imported.table.accessibility");
  }
  if (screen_->show_bot_hits) return made(bot_hits_, screen_->bot_hits_table(), "logs-table", "crawl.logs.table.accessibility");
  return nullptr;
}

// Null also for a model whose view has not been made yet.
SideTableView* SideTablesArea::view_of(const SideTableModel* model) const {
  for (SideTableView* view : {broken_, opportunities_, imported_, bot_hits_}) {
    if (view != nullptr && view->model() == model) return view;
  }
  return nullptr;
}

void SideTablesArea::render(const ui::UiPalette& palette) {
  const QString sheet = style_of(palette);
  // Setting a style sheet makes Qt restyle all the child widgets, so an unchanged one is not set
  // again.
  if (styleSheet() != sheet) setStyleSheet(sheet);
  SideTableView* view = shown();
  if (view == nullptr) return;
  setCurrentWidget(view);
  view->render(palette);
}

namespace {

std::string counted_item(const std::string& name, std::uint64_t count) {
  return ui::tr_str("crawl.filter.item", {arg("name", name), arg("count", ui::format_count(count))});
}

}  // namespace

// The codes are those of broken_filter_label(), and the two must stay in step: code 3 counts
// client errors. Code 0, and a code without a case, gives the count of all links.
std::uint64_t broken_filter_count(const store::BrokenLinkCounts& counts, std::uint8_t code) {
  switch (code) {
    case 1: return counts.internal;
    case 2: return counts.external;
    case 3: return counts.client_error;
    case 4: return counts.server_error;
    case 5: return counts.no_response;
    default: return counts.all;
  }
}

// Code 0, and a code without a case, gives all imported rows.
std::uint64_t imported_filter_count(const store::ImportCounts& counts, std::uint8_t code) {
  switch (code) {
    case 1: return counts.matched;
    case 2: return counts.not_in_crawl;
    default: return counts.rows;
  }
}

// Empty for the opportunities table, which gets no filter button, and when no side table is on
// show.
std::string side_filter_button_label(const CrawlScreen& screen) {
  if (screen.show_opportunities) return {};
  // The button counts the rows the table shows, as the status bar does.
  if (screen.show_broken) {
    return filter_button_label(broken_filter_label(screen.broken_table()->filter), screen.rows_on_show());
  }
  if (screen.show_imported) {
    return filter_button_label(imported_filter_label(screen.imported_table()->filter), screen.rows_on_show());
  }
  if (screen.show_bot_hits) {
    return filter_button_label(bot_hits_filter_label(screen.bot_hits_table()->filter), screen.rows_on_show());
  }
  return {};
}

std::vector<CodedChoice> broken_filter_choices(const store::BrokenLinkCounts& counts) {
  std::vector<CodedChoice> out;
  // Lists codes 0 to 5 in order, so an entry's position equals its code. A new filter needs this
  // bound, broken_filter_count() and the label changed together.
  for (std::uint8_t code = 0; code < 6; ++code) {
    out.push_back({code, counted_item(broken_filter_label(code), broken_filter_count(counts, code))});
  }
  return out;
}

// The first entry has no key and stands for all bots. An empty optional equals no id, so with no
// bot chosen only that entry is marked; with one chosen, `!current` is false and the entry with
// the equal id is marked.
std::vector<KeyedChoice> bot_choices(const CrawlScreen& screen) {
  const std::optional<std::string>& current = screen.bot_hits_table()->bot;
  std::vector<KeyedChoice> out{{std::nullopt, bot_filter_label(std::nullopt), !current}};
  for (const store::BotTotal& bot : screen.bots) {
    out.push_back({bot.bot_id, bot_filter_label(bot.bot_id), current == bot.bot_id});
  }
  return out;
}

std::vector<CodedChoice> bot_hits_filter_choices(const store::BotHitCounts& counts) {
  std::vector<CodedChoice> out;
  // Counts up from 0 as the other coded lists do, so that position and code agree.
  for (std::uint8_t code = 0; code < kBotHitsFilterCount; ++code) {
    out.push_back({code, counted_item(bot_hits_filter_label(code), bot_hits_filter_count(counts, code))});
  }
  return out;
}

// Built like bot_choices(): an entry without a key for all sources, then one per source, whose
// name is both key and label.
std::vector<KeyedChoice> imported_source_choices(const CrawlScreen& screen) {
  const std::optional<std::string>& current = screen.imported_table()->source;
  std::vector<KeyedChoice> out{{std::nullopt, ui::tr_str("crawl.imported.source.all"), !current}};
  for (const ImportedSourceRow& source : screen.imported_sources) {
    out.push_back({source.name, source.name, current == source.name});
  }
  return out;
}

std::vector<CodedChoice> imported_filter_choices(const store::ImportCounts& counts) {
  std::vector<CodedChoice> out;
  for (std::uint8_t code = 0; code < 3; ++code) {
    out.push_back({code, counted_item(imported_filter_label(code), imported_filter_count(counts, code))});
  }
  return out;
}

void add_side_filter_buttons(CrawlScreen& screen, const ui::UiPalette& palette, QHBoxLayout* row, QWidget* parent) {
  // The menu callbacks run after this function has returned, so they hold this guarded pointer and
  // not the references. It turns null when the screen is destroyed; the menus are then empty and
  // choices do nothing.
  QPointer<CrawlScreen> self(&screen);
  auto add = [&](QPushButton* button, const char* icon) {
    button->setIcon(ui::icon(icon, palette.foreground));
    row->addWidget(button);
    // A child made after its parent became visible starts out hidden, so it is shown at once.
    button->show();
  };
  if (screen.show_broken) {
    add(dropdown_button(
            QStringLiteral("broken-filter"), ui::qtext(side_filter_button_label(screen)), QString(), 260,
            [self] {
              return self ? coded_menu(broken_filter_choices(self->broken_counts), self->broken_table()->filter)
                          : std::vector<MenuEntry>{};
            },
            [self](std::size_t choice) {
              // The cast works because position and code are the same number here. This choice
              // goes through the screen, while the bot and import choices set their model and emit
              // changed() themselves.
              if (self) self->show_broken_links(static_cast<std::uint8_t>(choice));
            },
            parent),
        "icons/list-filter.svg");
  } else if (screen.show_bot_hits) {
    BotHitsDelegate* table = screen.bot_hits_table();
    add(dropdown_button(
            QStringLiteral("logs-bot"), ui::qtext(bot_filter_label(table->bot)), ui::tr_key("crawl.logs.bot.tip"), 240,
            [self] { return self ? keyed_menu(bot_choices(*self)) : std::vector<MenuEntry>{}; },
            [self](std::size_t choice) {
              if (!self) return;
              const std::vector<KeyedChoice> choices = bot_choices(*self);
              // The list is built again at the choice and may have shrunk since the menu opened.
              // With two bots it has three entries, so position 3 from an older menu is dropped.
              if (choice >= choices.size()) return;
              // Position 0 passes no key, which takes the bot filter off.
              self->bot_hits_table()->set_bot(choices[choice].key);
              Q_EMIT self->changed();
            },
            parent),
        "icons/bot.svg");
    add(dropdown_button(
            QStringLiteral("logs-filter"), ui::qtext(side_filter_button_label(screen)), QString(), 260,
            [self] {
              return self ? coded_menu(bot_hits_filter_choices(self->bot_totals), self->bot_hits_table()->filter)
                          : std::vector<MenuEntry>{};
            },
            [self](std::size_t choice) {
              if (!self) return;
              self->bot_hits_table()->set_filter(static_cast<std::uint8_t>(choice));
              Q_EMIT self->changed();
            },
            parent),
        "icons/list-filter.svg");
  } else if (screen.show_imported) {
    ImportedDelegate* table = screen.imported_table();
    add(dropdown_button(
            QStringLiteral("imported-source"),
            table->source ? ui::qtext(*table->source) : ui::tr_key("crawl.imported.source.all"),
            ui::tr_key("crawl.imported.source.tip"), 260,
            [self] { return self ? keyed_menu(imported_source_choices(*self)) : std::vector<MenuEntry>{}; },
            [self](std::size_t choice) {
              if (!self) return;
              const std::vector<KeyedChoice> choices = imported_source_choices(*self);
              if (choice >= choices.size()) return;
              // Stays empty for the entry of all sources, which has no key. Otherwise it takes the
              // columns of the source with the chosen name, the last one if a name occurs twice.
              std::vector<store::ImportColumn> columns;
              for (const ImportedSourceRow& source : self->imported_sources) {
                if (choices[choice].key && source.name == *choices[choice].key) columns = source.columns;
              }
              self->imported_table()->set_source(choices[choice].key, std::move(columns));
              Q_EMIT self->changed();
            },
            parent),
        "icons/file-input.svg");
    add(dropdown_button(
            QStringLiteral("imported-filter"), ui::qtext(side_filter_button_label(screen)), QString(), 260,
            [self] {
              return self ? coded_menu(imported_filter_choices(self->imported_counts), self->imported_table()->filter)
                          : std::vector<MenuEntry>{};
            },
            [self](std::size_t choice) {
              if (!self) return;
              // Set before changed() goes out, so that whoever answers the signal reads the new
              // filter.
              self->imported_table()->set_filter(static_cast<std::uint8_t>(choice));
              Q_EMIT self->changed();
            },
            parent),
        "icons/list-filter.svg");
  }
}

}  // namespace quarnel::app::screens
