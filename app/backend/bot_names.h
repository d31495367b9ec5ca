// The sixteen bots the log views know by name: id, display name, the token
// the bot sends in its user agent, and its family. The bot filter of the
// bot-hits tab and the log-import dialog label every bot through
// bot_display_name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "store/bot_hits.h"

namespace quarnel::app {

struct KnownBot {
  std::string_view id;
  std::string_view display_name;
  std::string_view user_agent_token;
  store::BotFamily family;
};

std::span<const KnownBot> known_bots();

// The display name of the known bot whose id equals `id` byte for byte;
// any other text comes back unchanged.
std::string bot_display_name(std::string_view id);

}  // namespace quarnel::app
