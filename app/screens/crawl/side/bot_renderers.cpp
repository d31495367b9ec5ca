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
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

// The card of one bot: its name and family, hits, URLs, last access and
// errors, and the way to its rows.
class BotCard : public ActivatableRow {
 public:
  BotCard(const QString& id, const ui::UiPalette& palette, QWidget* parent) : ActivatableRow(palette, parent) {
    setObjectName(id);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    const int pad = ui::rem_px(palette, 0.75);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(ui::rem_px(palette, 0.25));
    auto* title = new QHBoxLayout();
    title->setSpacing(ui::rem_px(palette, 0.5));
    name_ = label_of(QString(), 0.875, palette.foreground, palette, this, QFont::DemiBold);
    title->addWidget(name_);
    badge_ = ui::tinted_badge(QString(), palette.muted_foreground, palette, this);
    title->addWidget(badge_);
    title->addStretch(1);
    column->addLayout(title);
    for (std::size_t i = 0; i < stats_.size(); ++i) {
      auto* line = new QWidget(this);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(ui::rem_px(palette, 0.5));
      QLabel* name = label_of(QString(), 0.75, palette.muted_foreground, palette, line);
      name->setFixedWidth(96);
      row->addWidget(name);
      QLabel* figure = label_of(QString(), 0.75, palette.foreground, palette, line);
      row->addWidget(figure, 1);
      stats_[i] = {name, figure};
      column->addWidget(line);
    }
    auto* more = new QHBoxLayout();
    more->setSpacing(ui::rem_px(palette, 0.25));
    more_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    more->addWidget(more_);
    arrow_ = new QLabel(this);
    more->addWidget(arrow_);
    more->addStretch(1);
    column->addLayout(more);
  }

  void show_bot(const store::BotTotal& bot, const ui::UiPalette& palette) {
    set_palette(palette);
    const QString sheet = QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                              .arg(objectName(), ui::css(palette.muted), ui::css(palette.border))
                              .arg(ui::rem_px(palette, 0.5));
    if (styleSheet() != sheet) setStyleSheet(sheet);
    name_->setText(ui::qtext(bot_filter_label(bot.bot_id)));
    set_tone(name_, palette.foreground, palette);
    ui::tint_badge(badge_, ui::qtext(bot_family_label(bot.family)), palette.muted_foreground, palette);
    const QString values[] = {
        ui::qtext(ui::format_count(bot.hits)), ui::qtext(ui::format_count(bot.urls)),
        bot.last ? ui::qtext(format_local_time(*bot.last)) : ui::tr_key("crawl.logs.bot.no_hits"),
        ui::qtext(bot_error_text(bot.errors, bot.hits))};
    const char* labels[] = {"crawl.logs.bots.hits", "crawl.logs.bots.urls", "crawl.logs.bots.last",
                            "crawl.logs.bots.errors"};
    for (std::size_t i = 0; i < stats_.size(); ++i) {
      stats_[i].first->setText(ui::tr_key(labels[i]));
      set_tone(stats_[i].first, palette.muted_foreground, palette);
      stats_[i].second->setText(values[i]);
      set_tone(stats_[i].second, palette.foreground, palette);
    }
    more_->setText(ui::tr_key("crawl.logs.bots.show_urls"));
    set_tone(more_, palette.muted_foreground, palette);
    const QString look = look_key(palette);
    if (look != arrow_look_) {
      arrow_look_ = look;
      arrow_->setPixmap(ui::icon_pixmap("icons/arrow-right.svg", ui::rem_px(palette, 0.75), palette.muted_foreground));
    }
  }

 private:
  QLabel* name_;
  QWidget* badge_;
  std::array<std::pair<QLabel*, QLabel*>, 4> stats_{};
  QLabel* more_;
  QLabel* arrow_;
  QString arrow_look_;
};

}  // namespace

std::string bot_family_label(store::BotFamily family) {
  return ui::tr_str(family == store::BotFamily::ai ? "crawl.logs.family.ai" : "crawl.logs.family.search");
}

std::string bot_error_text(std::uint64_t errors, std::uint64_t hits) {
  return error_share_text(errors, hits) + " (" + ui::format_count(errors) + ")";
}

BotsView::BotsView(CrawlScreen* screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  const ui::UiPalette palette = ui_palette();
  setObjectName(QStringLiteral("right-bots"));
  auto* column = new QVBoxLayout(this);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.5));
  loading_ = label_of(QString(), 0.8125, palette.muted_foreground, palette, this);
  column->addWidget(loading_);
  none_ = new EmptyPanel(this);
  column->addWidget(none_);
  cards_ = new QWidget(this);
  auto* cards = new QVBoxLayout(cards_);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(ui::rem_px(palette, 0.5));
  card_pool_.attach(cards);
  column->addWidget(cards_);
  hint_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
  hint_->setWordWrap(true);
  column->addWidget(hint_);
  column->addStretch(1);
}

void BotsView::update_from(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  loading_->setVisible(!s.bots_loaded);
  none_->setVisible(s.bots_loaded && s.bots.empty());
  cards_->setVisible(s.bots_loaded && !s.bots.empty());
  loading_->setText(ui::tr_key("crawl.logs.bots.loading"));
  set_tone(loading_, palette.muted_foreground, palette);
  if (s.bots_loaded && s.bots.empty()) {
    none_->set(QStringLiteral("icons/bot.svg"), ui::tr_key("crawl.logs.bots.empty.title"),
               ui::tr_key("crawl.logs.bots.empty.body"), palette);
  }
  card_pool_.begin();
  if (s.bots_loaded) {
    QPointer<CrawlScreen> self(screen_);
    for (std::size_t i = 0; i < s.bots.size(); ++i) {
      const store::BotTotal& bot = s.bots[i];
      // By its place: the element id numbers the cards in list order.
      const QString id = QStringLiteral("bot-card-%1").arg(i);
      auto* card = card_pool_.place<BotCard>(id, [&] { return new BotCard(id, palette, cards_); });
      const std::string bot_id = bot.bot_id;
      card->on_activate = [self, bot_id] {
        if (!self) return;
        // The bot first, so that the one reload of the switch asks for its rows.
        self->bot_hits_table()->bot = bot_id;
        self->show_bot_hits_view(kKeepFilter);
      };
      card->show_bot(bot, palette);
    }
  }
  card_pool_.end();
  hint_->setText(ui::tr_key("crawl.logs.bots.hint"));
  set_tone(hint_, palette.muted_foreground, palette);
}

BotHitRow::BotHitRow(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  line->setSpacing(0);
  auto* name = new QHBoxLayout();
  name->setSpacing(ui::rem_px(palette, 0.375));
  name_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
  name->addWidget(name_);
  badge_ = ui::tinted_badge(QString(), palette.muted_foreground, palette, this);
  name->addWidget(badge_);
  name->addStretch(1);
  line->addLayout(name, 1);
  hits_ = fixed_cell_of(QString(), 60, true, 0.8125, palette.foreground, palette, this);
  hits_->setFont(ui::tabular_figures(hits_->font()));
  line->addWidget(hits_);
  cells_ = ui::count_cells({0, 0, 0, 0}, palette, this);
  for (QLabel* cell : cells_) line->addWidget(cell);
  last_ = fixed_cell_of(QString(), 132, false, 0.8125, palette.muted_foreground, palette, this);
  last_->setContentsMargins(ui::rem_px(palette, 0.75), 0, 0, 0);
  line->addWidget(last_);
}

void BotHitRow::show_hit(const store::BotHit& hit, const ui::UiPalette& palette) {
  name_->setText(ui::qtext(bot_display_name(hit.bot_id)));
  set_tone(name_, palette.foreground, palette);
  ui::tint_badge(badge_, ui::qtext(bot_family_label(hit.family)), palette.muted_foreground, palette);
  hits_->setText(ui::qtext(ui::format_count(hit.hits)));
  set_tone(hits_, palette.foreground, palette);
  const std::array<std::uint64_t, 4> counts = {hit.s2xx, hit.s3xx, hit.s4xx, hit.s5xx};
  for (std::size_t i = 0; i < cells_.size(); ++i) ui::set_count_cell(cells_[i], counts[i], palette);
  last_->setText(ui::qtext(format_local_time(hit.last)));
  set_tone(last_, palette.muted_foreground, palette);
}

}  // namespace quarnel::app::screens
