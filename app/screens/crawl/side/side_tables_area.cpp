#include "app/screens/crawl/side/side_tables_area.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/opportunities_delegate.h"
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
    : QStackedWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("side-tables"));
  broken_ = new SideTableView(screen->broken_table(), QStringLiteral("broken-table"), dispatch, this);
  opportunities_ = new SideTableView(screen->opportunities_table(), QStringLiteral("opps-table"), dispatch, this);
  imported_ = new SideTableView(screen->imported_table(), QStringLiteral("imported-table"), dispatch, this);
  bot_hits_ = new SideTableView(screen->bot_hits_table(), QStringLiteral("logs-table"), dispatch, this);
  broken_->table()->setAccessibleName(ui::tr_key("crawl.broken.table.accessibility"));
  opportunities_->table()->setAccessibleName(ui::tr_key("crawl.opps.table.accessibility"));
  imported_->table()->setAccessibleName(ui::tr_key("crawl.imported.table.accessibility"));
  bot_hits_->table()->setAccessibleName(ui::tr_key("crawl.logs.table.accessibility"));
  for (SideTableView* view : {broken_, opportunities_, imported_, bot_hits_}) addWidget(view);
  // A row of the opportunities selects its source page.
  connect(opportunities_, &SideTableView::row_chosen, this, [this](std::uint64_t row) {
    if (const std::optional<std::string> url = screen_->opportunities_table()->row_source_url(row)) {
      screen_->selected_row.reset();
      screen_->load_url_detail(*url);
    }
  });
}

SideTableView* SideTablesArea::shown() const {
  if (screen_->show_opportunities) return opportunities_;
  if (screen_->show_broken) return broken_;
  if (screen_->show_imported) return imported_;
  if (screen_->show_bot_hits) return bot_hits_;
  return nullptr;
}

SideTableView* SideTablesArea::view_of(const SideTableModel* model) const {
  for (SideTableView* view : {broken_, opportunities_, imported_, bot_hits_}) {
    if (view->model() == model) return view;
  }
  return nullptr;
}

void SideTablesArea::render(const ui::UiPalette& palette) {
  const QString sheet = style_of(palette);
  if (styleSheet() != sheet) setStyleSheet(sheet);
  SideTableView* view = shown();
  if (view == nullptr) return;
  setCurrentWidget(view);
  view->render(palette);
}

std::vector<CodedChoice> broken_filter_choices() {
  std::vector<CodedChoice> out;
  for (std::uint8_t code = 0; code < 6; ++code) out.push_back({code, broken_filter_label(code)});
  return out;
}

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
  for (std::uint8_t code = 0; code < kBotHitsFilterCount; ++code) {
    out.push_back({code, ui::tr_str("crawl.filter.item", {arg("name", bot_hits_filter_label(code)),
                                                          arg("count", ui::format_count(bot_hits_filter_count(counts, code)))})});
  }
  return out;
}

std::vector<KeyedChoice> imported_source_choices(const CrawlScreen& screen) {
  const std::optional<std::string>& current = screen.imported_table()->source;
  std::vector<KeyedChoice> out{{std::nullopt, ui::tr_str("crawl.imported.source.all"), !current}};
  for (const ImportedSourceRow& source : screen.imported_sources) {
    out.push_back({source.name, source.name, current == source.name});
  }
  return out;
}

std::vector<CodedChoice> imported_filter_choices() {
  return {{0, imported_filter_label(0)}, {1, imported_filter_label(1)}, {2, imported_filter_label(2)}};
}

void add_side_filter_buttons(CrawlScreen& screen, const ui::UiPalette& palette, QHBoxLayout* row, QWidget* parent) {
  QPointer<CrawlScreen> self(&screen);
  auto add = [&](QPushButton* button, const char* icon) {
    button->setIcon(ui::icon(icon, palette.foreground));
    row->addWidget(button);
    button->show();
  };
  if (screen.show_broken) {
    BrokenDelegate* table = screen.broken_table();
    add(dropdown_button(
            QStringLiteral("broken-filter"), ui::qtext(broken_filter_label(table->filter)), QString(), 260,
            [self] { return self ? coded_menu(broken_filter_choices(), self->broken_table()->filter) : std::vector<MenuEntry>{}; },
            [self](std::size_t choice) {
              if (!self) return;
              const auto code = static_cast<std::uint8_t>(choice);
              self->broken_filter = code;
              self->broken_table()->set_filter(code);
              Q_EMIT self->changed();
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
              if (choice >= choices.size()) return;
              self->bot_hits_table()->set_bot(choices[choice].key);
              Q_EMIT self->changed();
            },
            parent),
        "icons/bot.svg");
    add(dropdown_button(
            QStringLiteral("logs-filter"),
            ui::tr_key("crawl.filter.item", {arg("name", bot_hits_filter_label(table->filter)),
                                             arg("count", ui::format_count(bot_hits_filter_count(screen.bot_totals, table->filter)))}),
            QString(), 260,
            [self] {
              return self ? coded_menu(bot_hits_filter_choices(self->bot_totals), self->bot_hits_table()->filter)
                          : std::vector<MenuEntry>{};
            },
            [self](std::size_t choice) {
              if (!self) return;
              const auto code = static_cast<std::uint8_t>(choice);
              self->bot_hit_filter = code;
              self->bot_hits_table()->set_filter(code);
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
            QStringLiteral("imported-filter"), ui::qtext(imported_filter_label(table->filter)), QString(), 260,
            [self] { return self ? coded_menu(imported_filter_choices(), self->imported_table()->filter) : std::vector<MenuEntry>{}; },
            [self](std::size_t choice) {
              if (!self) return;
              self->imported_table()->set_filter(static_cast<std::uint8_t>(choice));
              Q_EMIT self->changed();
            },
            parent),
        "icons/list-filter.svg");
  }
}

}  // namespace quarnel::app::screens
