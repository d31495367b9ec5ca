/*
 * Serves the log analysis' bot table and finds names by scanning it in order, so the first
 * matching id wins.
 */
#include "app/backend/bot_names.h"

namespace quarnel::app {

std::span<const KnownBot> known_bots() { return analysis::KNOWN_BOTS; }

std::string bot_display_name(std::string_view id) {
  for (const KnownBot& bot : analysis::KNOWN_BOTS) {
    if (bot.id == id) return std::string(bot.display_name);
  }
  return std::string(id);
}

}  // namespace quarnel::app
