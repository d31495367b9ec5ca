// The sixteen bots the log views know by name (the log analysis' table):
// the bot filter of the bot-hits tab and the log-import dialog label every
// bot through bot_display_name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analysis/logs/known_bots.h"

namespace quarnel::app {

using analysis::KnownBot;

std::span<const KnownBot> known_bots();

// The display name of the known bot whose id equals `id` byte for byte;
// any other text comes back unchanged.
std::string bot_display_name(std::string_view id);

}  // namespace quarnel::app
