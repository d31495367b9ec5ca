// The bot renderers of the log views: the right panel's Bots section (a card
// per bot; a click opens the bot-hits table narrowed to that bot) and the
// row of one bot in the URL detail's Bot hits tab. Each card and row is made
// once and given its figures again in place.
#pragma once

#include <QWidget>
#include <cstddef>
#include <string>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/row_pool.h"
#include "app/ui/ui_palette.h"
#include "store/bot_hits.h"

class QLabel;

namespace quarnel::app::screens {

class EmptyPanel;

std::string bot_family_label(store::BotFamily family);
// The error share and the count: "12.5% (3)"; "– (0)" for a bot without hits.
std::string bot_error_text(std::uint64_t errors, std::uint64_t hits);

// The right panel's Bots section: loading, empty, or one card per bot, then the hint.
class BotsView : public QWidget {
 public:
  BotsView(CrawlScreen* screen, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  CrawlScreen* screen_;
  QLabel* loading_ = nullptr;
  EmptyPanel* none_ = nullptr;
  QWidget* cards_ = nullptr;
  ui::RowPool card_pool_;
  QLabel* hint_ = nullptr;
};

// One row: the bot and its family badge, hits, the four status classes, the last access.
class BotHitRow : public QWidget {
 public:
  BotHitRow(const ui::UiPalette& palette, QWidget* parent);
  void show_hit(const store::BotHit& hit, const ui::UiPalette& palette);

 private:
  QLabel* name_;
  QWidget* badge_;
  QLabel* hits_;
  std::array<QLabel*, 4> cells_{};
  QLabel* last_;
};

}  // namespace quarnel::app::screens
