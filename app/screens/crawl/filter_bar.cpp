/*
 * Connects a fixed set of controls to the crawl screen in both directions. The constructor wires
 * them so that a choice calls into the screen or one of its side tables, while exports go to the
 * dispatch callback and column fitting to on_fit. update_from_screen goes the other way: it
 * restyles if the look has changed, works out which table is on show, and sets visibility, object
 * names and labels from the screen's state. The dropdown handlers leave the labels alone, so a
 * choice shows on its button at the next update_from_screen.
 */
#include "app/screens/crawl/filter_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/search_box.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

// The least width of the dropdowns' menus; the bot menu's is 240.
constexpr int kMenuWidth = 260;

// The table on show, by the flags' order of precedence.
enum class Shown : std::uint8_t { grid, opportunities, broken, imported, bot_hits };

// The flags need not exclude one another, as the first one set wins. With show_broken and
// show_bot_hits both true the answer is broken; with none set it is the grid.
Shown shown_table(const CrawlScreen& s) {
  if (s.show_opportunities) return Shown::opportunities;
  if (s.show_broken) return Shown::broken;
  if (s.show_imported) return Shown::imported;
  if (s.show_bot_hits) return Shown::bot_hits;
  return Shown::grid;
}

// The comparison spares a style pass when an update brings the same colour. A radius of 4 makes a
// circle of the 8 by 8 dot.
void set_dot_colour(QWidget* dot, const QColor& colour) {
  const QString sheet = QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour));
  if (dot->styleSheet() != sheet) dot->setStyleSheet(sheet);
}

}  // namespace

FilterBar::FilterBar(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent)
    : QWidget(parent), screen_(screen), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("filter-bar"));
  setAttribute(Qt::WA_StyledBackground);
  auto* bar = new QHBoxLayout(this);
  bar->setSpacing(12);
  auto* leading_box = new QWidget(this);
  auto* leading = new QHBoxLayout(leading_box);
  leading->setContentsMargins(0, 0, 0, 0);
  leading->setSpacing(12);
  bar->addWidget(leading_box);
  // The stretch takes the spare width, which keeps search and export at the right end whichever
  // dropdowns are visible on the left.
  bar->addStretch(1);

  fit_ = new QPushButton(leading_box);
  fit_->setProperty("kind", "toggle");
  connect(fit_, &QPushButton::clicked, this, [this] {
    // Read at the time of the click, so the owner can set on_fit after construction; until then a
    // click does nothing.
    if (on_fit) on_fit();
  });
  leading->addWidget(fit_);

  // A QPointer turns null when the screen is destroyed. The dropdown callbacks hold copies of it
  // and test it first, so with the screen gone a menu comes up empty and a choice is dropped.
  QPointer<CrawlScreen> self(screen);
  filter_ = new QPushButton(leading_box);
  filter_->setObjectName(QStringLiteral("filter"));
  // The choices of the moment the menu opened answer its click.
  auto shown = std::make_shared<std::vector<GroupedChoice>>();
  // Both callbacks hold the same vector through the shared pointer. Opening the menu refills it,
  // and the click looks up its position there, so the tab and key chosen are those of the entry
  // the user saw even if the counts have moved since.
  as_dropdown(
      filter_, kMenuWidth,
      [self, shown] {
        if (!self) return std::vector<MenuEntry>{};
        *shown = url_filter_menu(self->current_tab, self->current_filter,
                                 [self](std::string_view id) { return self->shown_count(id); });
        return grouped_menu(*shown);
      },
      [self, shown](std::size_t i) {
        if (self && i < shown->size()) self->select_filter((*shown)[i].tab, (*shown)[i].key);
      });
  leading->addWidget(filter_);

  badge_ = new QWidget(leading_box);
  badge_->setObjectName(QStringLiteral("finding-badge"));
  auto* badge_row = new QHBoxLayout(badge_);
  badge_row->setContentsMargins(0, 0, 0, 0);
  badge_dot_ = new QWidget(badge_);
  badge_dot_->setFixedSize(8, 8);
  badge_row->addWidget(badge_dot_);
  badge_text_ = new QLabel(badge_);
  badge_row->addWidget(badge_text_);
  leading->addWidget(badge_);

  broken_filter_ = dropdown_button(
      QStringLiteral("broken-filter"), QString(), QString(), kMenuWidth,
      [self] {
        return self ? coded_menu(broken_filter_choices(self->broken_counts), self->broken_table()->filter)
                    : std::vector<MenuEntry>{};
      },
      [self](std::size_t choice) {
        // The menu position is itself the filter code: the third entry passes 2. The imported and
        // bot-hits filters below work the same way, so the order of their choices must match the
        // codes.
        if (self) self->show_broken_links(static_cast<std::uint8_t>(choice));
      },
      leading_box);
  leading->addWidget(broken_filter_);

  imported_source_ = dropdown_button(
      QStringLiteral("imported-source"), QString(), QString(), kMenuWidth,
      [self] { return self ? keyed_menu(imported_source_choices(*self)) : std::vector<MenuEntry>{}; },
      [self](std::size_t choice) {
        if (!self) return;
        const std::vector<KeyedChoice> choices = imported_source_choices(*self);
        // The list is built again at the click and may be shorter than the one the menu showed.
        // With three sources left, positions 0 to 2 are valid and 3 is ignored.
        if (choice >= choices.size()) return;
        std::vector<store::ImportColumn> columns;
        // Finds the columns that belong to the chosen source by its name. The choice without a key
        // stands for all sources and matches none, so the table gets an empty column list with it.
        for (const ImportedSourceRow& source : self->imported_sources) {
          if (choices[choice].key && source.name == *choices[choice].key) columns = source.columns;
        }
        self->imported_table()->set_source(choices[choice].key, std::move(columns));
        // Comes after set_source because directly connected slots run inside the emit and must
        // find the new source in place.
        Q_EMIT self->changed();
      },
      leading_box);
  leading->addWidget(imported_source_);

  imported_filter_ = dropdown_button(
      QStringLiteral("imported-filter"), QString(), QString(), kMenuWidth,
      [self] {
        return self ? coded_menu(imported_filter_choices(self->imported_counts), self->imported_table()->filter)
                    : std::vector<MenuEntry>{};
      },
      [self](std::size_t choice) {
        if (!self) return;
        self->imported_table()->set_filter(static_cast<std::uint8_t>(choice));
        Q_EMIT self->changed();
      },
      leading_box);
  leading->addWidget(imported_filter_);

  logs_bot_ = dropdown_button(
      QStringLiteral("logs-bot"), QString(), QString(), 240,
      [self] { return self ? keyed_menu(bot_choices(*self)) : std::vector<MenuEntry>{}; },
      [self](std::size_t choice) {
        if (!self) return;
        const std::vector<KeyedChoice> choices = bot_choices(*self);
        if (choice >= choices.size()) return;
        // The key is stored, not the position, since a position has meaning only within the list
        // it was taken from.
        self->bot_hits_table()->set_bot(choices[choice].key);
        Q_EMIT self->changed();
      },
      leading_box);
  leading->addWidget(logs_bot_);

  logs_filter_ = dropdown_button(
      QStringLiteral("logs-filter"), QString(), QString(), kMenuWidth,
      [self] {
        return self ? coded_menu(bot_hits_filter_choices(self->bot_totals), self->bot_hits_table()->filter)
                    : std::vector<MenuEntry>{};
      },
      [self](std::size_t choice) {
        if (!self) return;
        self->bot_hits_table()->set_filter(static_cast<std::uint8_t>(choice));
        Q_EMIT self->changed();
      },
      leading_box);
  leading->addWidget(logs_filter_);

  search_ = new SearchBox(this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setMinimumWidth(140);
  search_->setMaximumWidth(299);
  search_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { screen_->search_changed(text.toStdString()); });
  // Return sends the present text again even when it has not changed, a case textChanged does not
  // report.
  connect(search_, &QLineEdit::returnPressed, this, [this] { screen_->search_changed(search_->text().toStdString()); });
  bar->addWidget(search_);

  export_ = new QPushButton(this);
  connect(export_, &QPushButton::clicked, this, [this] {
    const ui::UiPalette palette = ui_palette();
    // On the bar, not the button: the menu outlives anything an update changes.
    QMenu menu(this);
    QAction* current = menu.addAction(ui::icon("icons/table.svg", palette.foreground), ui::tr_key("crawl.export.current"));
    QAction* all = menu.addAction(ui::icon("icons/files.svg", palette.foreground), ui::tr_key("crawl.export.all_tabs"));
    // exec runs its own event loop until the menu closes. The callback is copied beforehand, so
    // the calls after it use the one that was set when the menu opened.
    const auto dispatch = dispatch_;
    QAction* chosen = menu.exec(export_->mapToGlobal(QPoint(0, export_->height())));
    // A menu closed without a choice gives null, which equals neither action, so nothing is
    // dispatched.
    if (chosen == current && dispatch) dispatch(Action::ExportView);
    if (chosen == all && dispatch) dispatch(Action::ExportAllTabs);
  });
  bar->addWidget(export_);
}

// Sizes are cached both for the single controls and in the layouts that hold them, so both are
// dropped. The next layout pass then measures the current texts.
void FilterBar::relayout() {
  for (QWidget* control : findChildren<QWidget*>()) control->updateGeometry();
  for (QLayout* layout : findChildren<QLayout*>()) layout->invalidate();
  layout()->invalidate();
}

void FilterBar::restyle(const ui::UiPalette& palette) {
  const QString key = look_key(palette);
  // Icons, tooltips and fixed texts are set again only when this key changes. A text that follows
  // the screen's state belongs in update_from_screen, as it would go stale here.
  if (key == styled_for_) return;
  styled_for_ = key;
  layout()->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.75),
                               ui::rem_px(palette, 0.25));
  static_cast<QHBoxLayout*>(badge_->layout())->setSpacing(ui::rem_px(palette, 0.25));
  QFont small = badge_text_->font();
  small.setPixelSize(ui::rem_px(palette, 0.75));
  badge_text_->setFont(small);
  fit_->setIcon(ui::icon("icons/unfold-horizontal.svg", palette.foreground));
  fit_->setToolTip(ui::tr_key("crawl.tip.fit_columns"));
  for (QPushButton* button : {filter_, broken_filter_, imported_filter_, logs_filter_}) {
    button->setIcon(ui::icon("icons/list-filter.svg", palette.foreground));
  }
  imported_source_->setIcon(ui::icon("icons/file-input.svg", palette.foreground));
  imported_source_->setToolTip(ui::tr_key("crawl.imported.source.tip"));
  logs_bot_->setIcon(ui::icon("icons/bot.svg", palette.foreground));
  logs_bot_->setToolTip(ui::tr_key("crawl.logs.bot.tip"));
  search_->setPlaceholderText(ui::tr_key("crawl.search.placeholder"));
  // The first pass adds the magnifier. Later passes change the icon of that action, because adding
  // another would put a second icon in the field.
  if (search_->actions().isEmpty()) {
    search_->addAction(ui::icon("icons/search.svg", palette.muted_foreground), QLineEdit::LeadingPosition);
  } else {
    search_->actions().front()->setIcon(ui::icon("icons/search.svg", palette.muted_foreground));
  }
  export_->setIcon(ui::icon("icons/download.svg", palette.foreground));
  export_->setText(ui::tr_key("menu.export.title"));
  export_->setToolTip(ui::tr_key("crawl.tip.export_menu"));
}

QLineEdit* FilterBar::search() const { return search_; }

// Reads the screen and writes to the controls without calling back into it, so it can be repeated
// after any change. restyle comes first, so that new margins, icons and fixed texts are in place
// with the new labels.
void FilterBar::update_from_screen(const ui::UiPalette& palette) {
  restyle(palette);
  const CrawlScreen& s = *screen_;
  const Shown shown = shown_table(s);
  // The prefix goes into the object names of the fit and export buttons: with broken links on show
  // they are "broken-fit-columns" and "broken-export", and on the grid plain "fit-columns" and
  // "export".
  const QString prefix = shown == Shown::opportunities ? QStringLiteral("opps-")
                         : shown == Shown::broken      ? QStringLiteral("broken-")
                         : shown == Shown::imported    ? QStringLiteral("imported-")
                         : shown == Shown::bot_hits    ? QStringLiteral("logs-")
                                                       : QString();
  // One button, named for the table it fits.
  fit_->setObjectName(prefix + QStringLiteral("fit-columns"));

  filter_->setVisible(shown == Shown::grid);
  // Null for a side table and also for a filter id the catalogue does not know. The badge is
  // hidden in both cases, and for a filter that is no finding.
  const FilterEntry* entry = shown == Shown::grid ? find_filter_entry(s.current_filter) : nullptr;
  badge_->setVisible(entry != nullptr && entry->is_finding);
  if (shown == Shown::grid) {
    filter_->setText(ui::menu_text(current_filter_label(s.current_filter, s.rows_on_show())));
  }
  if (entry != nullptr && entry->is_finding) {
    set_dot_colour(badge_dot_, entry->kind == 0 ? palette.danger : entry->kind == 1 ? palette.warning : palette.info);
    const char* kinds[] = {"crawl.kind.issue", "crawl.kind.warning", "crawl.kind.opportunity"};
    const char* priorities[] = {"crawl.priority.low", "crawl.priority.medium", "crawl.priority.high"};
    // Both values are clamped to 2 before they index their three-slot tables. Kind 1 with priority
    // 2 reads as warning and high, and a priority of 7 would also read as high.
    badge_text_->setText(ui::tr_key(
        "crawl.filter.kind_priority",
        {arg("kind", ui::tr_str(kinds[std::min<std::uint8_t>(entry->kind, 2)])),
         arg("priority", ui::tr_str(priorities[std::min<std::uint8_t>(entry->priority, 2)]))}));
    set_tone(badge_text_, palette.muted_foreground, palette);
  }

  broken_filter_->setVisible(shown == Shown::broken);
  imported_source_->setVisible(shown == Shown::imported);
  imported_filter_->setVisible(shown == Shown::imported);
  logs_bot_->setVisible(shown == Shown::bot_hits);
  logs_filter_->setVisible(shown == Shown::bot_hits);
  // Worked out once for whichever side table is on show; the grid and link opportunities do not
  // use it.
  const QString side_label = ui::qtext(side_filter_button_label(s));
  if (shown == Shown::broken) broken_filter_->setText(ui::menu_text(side_label));
  if (shown == Shown::imported) {
    const std::optional<std::string>& source = s.imported_table()->source;
    // An unset source means that the rows of all sources are shown, so the button says so instead
    // of giving a name.
    imported_source_->setText(ui::menu_text(source ? ui::qtext(*source) : ui::tr_key("crawl.imported.source.all")));
    imported_filter_->setText(ui::menu_text(side_label));
  }
  if (shown == Shown::bot_hits) {
    logs_bot_->setText(ui::menu_text(bot_filter_label(s.bot_hits_table()->bot)));
    logs_filter_->setText(ui::menu_text(side_label));
  }

  // Imported data and bot hits have neither search nor export on this bar; the other three tables
  // have both.
  const bool searchable = shown != Shown::imported && shown != Shown::bot_hits;
  search_->setVisible(searchable);
  const QString wanted = ui::qtext(s.search_input);
  if (search_->text() != wanted) {
    // Without the block, setText would raise textChanged and send the text straight back to
    // search_changed. The comparison before it also matters: setText moves the cursor to the end,
    // which would disturb someone typing in the middle.
    const QSignalBlocker block(search_);
    search_->setText(wanted);
  }
  const std::optional<std::uint64_t> matches = s.search_matches();
  const TextArg matched[] = {arg("n", ui::format_count(matches.value_or(0)))};
  // No count at all clears the text, which differs from a count of zero: that one is still shown
  // as a number of matches.
  search_->set_count(matches ? ui::qtext(translate_plural("crawl.search.matches", *matches, matched).str()) : QString(),
                     palette.muted_foreground);
  export_->setVisible(searchable);
  export_->setObjectName(prefix.isEmpty() ? QStringLiteral("export") : prefix + QStringLiteral("export"));
}

}  // namespace quarnel::app::screens
