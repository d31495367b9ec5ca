// The next-step line under the tab band: what the user should do now, with
// one button that does it. The first row of the table that applies wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/screens/ai_pages/ai_pages_state.h"

namespace quarnel::app::ai_pages {

enum class NextStep : std::uint8_t {
  open_history = 0,
  build = 1,
  review_proposals = 2,
  export_files = 3,
  new_scenario = 4,
  activate = 5,
  open_mcp_settings = 6,
  copy_prompt = 7,
};

struct NextStepLine {
  std::string text;  // translated
  std::optional<NextStep> step;  // none: no button
  std::string_view button_key;
  std::string_view icon;
  std::string_view tooltip_key;  // empty: none
  std::string_view keys;         // the shortcut the tooltip names
};

// "Ctrl", the shift sign and the key: what tooltips name as %{keys}.
std::string shortcut_text(char key);

NextStepLine next_step_line(const AiPagesState& state, bool crawl_open, bool mcp_running);

}  // namespace quarnel::app::ai_pages
