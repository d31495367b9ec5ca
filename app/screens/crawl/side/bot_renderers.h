// The two small bot renderers of the log views: the card of one bot in the
// right panel's Bots tab (a click opens the bot-hits table narrowed to that
// bot) and the row of one bot in the URL detail's Bot hits tab.
#pragma once

#include <QWidget>
#include <cstddef>
#include <string>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"
#include "store/bot_hits.h"

namespace quarnel::app::screens {

std::string bot_family_label(store::BotFamily family);
// The error share and the count: "12.5% (3)"; "– (0)" for a bot without hits.
std::string bot_error_text(std::uint64_t errors, std::uint64_t hits);

QWidget* bot_summary_card(const store::BotTotal& bot, std::size_t position, CrawlScreen& screen,
                          const ui::UiPalette& palette, QWidget* parent);
// The right panel's Bots tab: loading, empty, or one card per bot, then the hint.
QWidget* render_bots_view(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent);
// One row: the bot and its family badge, hits, the four status classes, the last access.
QWidget* bot_hit_row(const store::BotHit& hit, const ui::UiPalette& palette, QWidget* parent);

}  // namespace quarnel::app::screens
