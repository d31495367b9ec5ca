// The recommendation-test prompt the user pastes into an agent connected
// over MCP: the instructions, an empty line, and the run line naming the
// crawl and the run label that groups the agent's answers into one run.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace quarnel::app::ai_pages {

// The local date and time to the minute, "%Y-%m-%d %H:%M": copies within
// one minute share a run.
std::string run_label(std::time_t now);
// In the current interface language; the id and label are inserted as given.
std::string recommendation_prompt(std::string_view crawl_id, std::string_view label);

}  // namespace quarnel::app::ai_pages
