/*
 * Builds the widgets that show bot totals and the hits of a single bot. render_bots_view picks
 * between a loading line, an empty state and one bot_summary_card per bot; activating a card
 * narrows the bot hits table to that bot and switches the screen to it. bot_hit_row stands apart
 * and lays out one bot's figures as a table line. Qt parents own the widgets, so callers only
 * place what they get back.
 */
#include "app/screens/crawl/side/bot_renderers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/backend/bot_names.h"
#include "app/screens/crawl/activatable_row.h"
#include "app/screens/crawl/detail/link_labels.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/count_cells.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/section_card.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// A label in a fixed muted column, then the value.
QWidget* card_stat_line(const QString& label, const QString& value, const ui::UiPalette& palette, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::rem_px(palette, 0.5));
  QLabel* name = label_of(label, 0.75, palette.muted_foreground, palette, line);
  // The same width for each label makes the values of a card's lines start at the same place.
  name->setFixedWidth(96);
  row->addWidget(name);
  QLabel* figure = label_of(value, 0.75, palette.foreground, palette, line);
  QFont font = figure->font();
  figure->setFont(font);
  row->addWidget(figure, 1);
  return line;
}


}  // namespace

std::string bot_family_label(store::BotFamily family) {
  // Any family other than ai gets the search label.
  return ui::tr_str(family == store::BotFamily::ai ? "crawl.logs.family.ai" : "crawl.logs.family.search");
}

std::string bot_error_text(std::uint64_t errors, std::uint64_t hits) {
  // 3 errors in 8 hits give the share for 37.5 followed by "(3)". Without hits the dash stands in
  // for the share and the count still follows.
  return error_share_text(errors, hits) + " (" + ui::format_count(errors) + ")";
}

QWidget* bot_summary_card(const store::BotTotal& bot, std::size_t position, CrawlScreen& screen,
                          const ui::UiPalette& palette, QWidget* parent) {
  auto* card = new ActivatableRow(palette, parent);
  card->setObjectName(QStringLiteral("bot-card-%1").arg(position));
  card->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one object, so the border and background do not spread to the labels
  // inside the card. That needs the object name set beforehand and different for each card, which
  // the position provides.
  card->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                          .arg(card->objectName(), ui::css(palette.muted), ui::css(palette.border))
                          .arg(ui::rem_px(palette, 0.5)));
  auto* column = new QVBoxLayout(card);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.25));
  // Made without a parent: addLayout below hands it to the column, and the widgets in it already
  // belong to the card.
  auto* title = new QHBoxLayout();
  title->setSpacing(ui::rem_px(palette, 0.5));
  title->addWidget(label_of(ui::qtext(bot_filter_label(bot.bot_id)), 0.875, palette.foreground, palette, card,
                            QFont::DemiBold));
  title->addWidget(ui::tinted_badge(ui::qtext(bot_family_label(bot.family)), palette.muted_foreground, palette, card));
  title->addStretch(1);
  column->addLayout(title);
  column->addWidget(card_stat_line(ui::tr_key("crawl.logs.bots.hits"), ui::qtext(ui::format_count(bot.hits)), palette, card));
  column->addWidget(card_stat_line(ui::tr_key("crawl.logs.bots.urls"), ui::qtext(ui::format_count(bot.urls)), palette, card));
  // A bot without a last time gets the "no hits" text in place of a date.
  column->addWidget(card_stat_line(ui::tr_key("crawl.logs.bots.last"),
                                   bot.last ? ui::qtext(format_local_time(*bot.last)) : ui::tr_key("crawl.logs.bot.no_hits"),
                                   palette, card));
  column->addWidget(card_stat_line(ui::tr_key("crawl.logs.bots.errors"), ui::qtext(bot_error_text(bot.errors, bot.hits)),
                                   palette, card));
  auto* more = new QHBoxLayout();
  more->setSpacing(ui::rem_px(palette, 0.25));
  more->addWidget(label_of(ui::tr_key("crawl.logs.bots.show_urls"), 0.75, palette.muted_foreground, palette, card));
  auto* arrow = new QLabel(card);
  arrow->setPixmap(ui::icon_pixmap("icons/arrow-right.svg", ui::rem_px(palette, 0.75), palette.muted_foreground));
  more->addWidget(arrow);
  more->addStretch(1);
  column->addLayout(more);
  // The card may be activated long after it was built, so the closure holds a guarded pointer that
  // turns null with the screen, and its own copy of the id, because `bot` refers to an entry in
  // the caller's list.
  QPointer<CrawlScreen> self(&screen);
  const std::string id = bot.bot_id;
  card->on_activate = [self, id] {
    if (!self) return;
    // The bot first, so that the one reload of the switch asks for its rows.
    self->bot_hits_table()->bot = id;
    self->show_bot_hits_view(kKeepFilter);
  };
  return card;
}

QWidget* render_bots_view(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("right-bots"));
  auto* column = new QVBoxLayout(box);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.5));
  // Tested before the list is looked at: until the bots are loaded an empty list says nothing, and
  // the empty state would wrongly claim that there are none.
  if (!screen.bots_loaded) {
    column->addWidget(label_of(ui::tr_key("crawl.logs.bots.loading"), 0.8125, palette.muted_foreground, palette, box));
  } else if (screen.bots.empty()) {
    column->addWidget(empty_state_box(QStringLiteral("icons/bot.svg"), ui::tr_key("crawl.logs.bots.empty.title"),
                                      ui::tr_key("crawl.logs.bots.empty.body"), palette, box));
  } else {
    for (std::size_t i = 0; i < screen.bots.size(); ++i) {
      // The index becomes part of the card's object name, so the first card is "bot-card-0".
      column->addWidget(bot_summary_card(screen.bots[i], i, screen, palette, box));
    }
  }
  // Added after all three cases, so the hint also shows while loading and when there are no bots.
  QLabel* hint = label_of(ui::tr_key("crawl.logs.bots.hint"), 0.75, palette.muted_foreground, palette, box);
  hint->setWordWrap(true);
  column->addWidget(hint);
  // Takes up the spare height, which keeps the cards and the hint together at the top.
  column->addStretch(1);
  return box;
}

QWidget* bot_hit_row(const store::BotHit& hit, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  line->setSpacing(0);
  auto* name = new QHBoxLayout();
  name->setSpacing(ui::rem_px(palette, 0.375));
  name->addWidget(label_of(ui::qtext(bot_display_name(hit.bot_id)), 0.8125, palette.foreground, palette, row));
  name->addWidget(ui::tinted_badge(ui::qtext(bot_family_label(hit.family)), palette.muted_foreground, palette, row));
  name->addStretch(1);
  // The name takes the width that the other cells leave, so the figures of rows of equal width
  // line up however long the bot's name is.
  line->addLayout(name, 1);
  QLabel* hits = fixed_cell_of(ui::qtext(ui::format_count(hit.hits)), 60, true, 0.8125, palette.foreground, palette, row);
  hits->setFont(ui::tabular_figures(hits->font()));
  line->addWidget(hits);
  // The cells follow the order of this list, from the 2xx responses to the 5xx ones.
  for (QLabel* cell : ui::count_cells({hit.s2xx, hit.s3xx, hit.s4xx, hit.s5xx}, palette, row)) line->addWidget(cell);
  QLabel* last = fixed_cell_of(ui::qtext(format_local_time(hit.last)), 132, false, 0.8125, palette.muted_foreground,
                               palette, row);
  // The line itself has no spacing, so the gap between the last count and the time comes from the
  // label's own left margin.
  last->setContentsMargins(ui::rem_px(palette, 0.75), 0, 0, 0);
  line->addWidget(last);
  return row;
}

}  // namespace quarnel::app::screens
