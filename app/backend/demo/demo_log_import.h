// The canned server-log import the demo starts with: twelve rows on pages
// of the crawl and two on addresses outside it, the report of an import of
// two access logs, and the counts behind the bot-hit filters.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "app/backend/demo/demo_state.h"

namespace quarnel::app::demo {

// Built over the pages 0 .. page_count-1; `now` stamps every time.
DemoLogImport demo_log_import(std::uint64_t page_count, std::chrono::system_clock::time_point now);

store::BotHitCounts count_bot_hits(const std::vector<store::BotHitRow>& rows);

}  // namespace quarnel::app::demo
