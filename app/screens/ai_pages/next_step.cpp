/*
 * Chooses the single piece of advice the screen shows, from its state, whether a crawl is open and
 * whether the MCP server runs. The checks are a chain of early returns that goes from what blocks
 * everything to what is merely next, so a later check can rely on the earlier ones having failed.
 * Moving one changes which advice wins when several conditions hold at once.
 */
#include "app/screens/ai_pages/next_step.h"

#include <algorithm>

#include "app/i18n/translate.h"
#include "app/screens/ai_pages/tests_view.h"
#include "app/ui/number_format.h"

namespace quarnel::app::ai_pages {

std::string shortcut_text(char key) { return std::string("Ctrl\u21e7") + key; }

NextStepLine next_step_line(const AiPagesState& state, bool crawl_open, bool mcp_running) {
  // Only the text is translated and owned here. The button, icon, tooltip and keys stay views, so
  // pass string literals, which outlive the returned line.
  auto line = [](std::string_view text_key, NextStep step, std::string_view button, std::string_view icon,
                 std::string_view tooltip = {}, std::string_view keys = {}) {
    return NextStepLine{translate(text_key).str(), step, button, icon, tooltip, keys};
  };
  if (!crawl_open) {
    return line("ai_pages.empty.no_crawl.body", NextStep::open_history, "ai_pages.empty.no_crawl.button",
                "icons/database.svg");
  }
  if (state.filter_counts[0] == 0) {
    return line("ai_pages.empty.no_cards.body", NextStep::build, "ai_pages.action.build", "icons/file-check.svg",
                "ai_pages.action.build.hint", "B");
  }
  if (state.tab == 0) {
    if (state.filter_counts[5] != 0) {
      return line("ai_pages.next.review", NextStep::review_proposals, "ai_pages.next.review_action",
                  "icons/sparkles.svg");
    }
    return line("ai_pages.next.export", NextStep::export_files, "ai_pages.action.export", "icons/download.svg",
                "ai_pages.action.export.hint", "D");
  }
  if (state.scenarios.empty()) {
    return line("ai_pages.tests.empty.body", NextStep::new_scenario, "ai_pages.tests.new", "icons/plus.svg");
  }
  // An empty list would count as all drafts too, but it has already returned above.
  const bool all_drafts = std::none_of(state.scenarios.begin(), state.scenarios.end(),
                                       [](const store::Scenario& s) { return !s.draft; });
  if (all_drafts) {
    return line("ai_pages.next.activate", NextStep::activate, "ai_pages.tests.activate", "icons/check.svg",
                "ai_pages.tests.activate.hint");
  }
  if (!mcp_running) {
    return line("ai_pages.next.mcp_off", NextStep::open_mcp_settings, "ai_pages.next.mcp_off_action",
                "icons/settings.svg");
  }
  if (state.runs.empty()) {
    return line("ai_pages.next.copy_prompt", NextStep::copy_prompt, "ai_pages.tests.copy_prompt", "icons/copy.svg",
                "ai_pages.tests.copy_prompt.hint", "P");
  }
  // The runs are not empty here, so back() is valid. A run without a start time gets an empty
  // date.
  const store::TestRun& latest = state.runs.back();
  const std::string date =
      latest.started_at ? ui::format_date_time_text(utc_date_text(*latest.started_at, true)) : std::string();
  const TextArg args[] = {arg("label", latest.label), arg("date", date)};
  return NextStepLine{translate("ai_pages.tests.latest_run", std::nullopt, args).str(), std::nullopt, {}, {}, {}, {}};
}

}  // namespace quarnel::app::ai_pages
