// The next-step line and the recommendation-test prompt.
#include "app/screens/ai_pages/next_step.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/ai_pages/recommendation_prompt.h"

namespace quarnel::app::ai_pages {
namespace {

// Loads the translations and fixes the language to English, because the tests compare English
// texts.
class NextStepLines : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

store::Scenario scenario(bool draft) {
  store::Scenario s;
  s.id = draft ? "d" : "a";
  s.draft = draft;
  return s;
}

TEST_F(NextStepLines, TheFirstRowThatAppliesWins) {
  AiPagesState cards;
  // Position 0 holds 3 and position 5 holds 0, so neither the build row nor the review row applies
  // to this state. The states copied from it change just what their own row needs.
  cards.filter_counts = {3, 2, 1, 1, 1, 0};
  AiPagesState empty;
  AiPagesState proposals = cards;
  proposals.filter_counts[5] = 1;
  AiPagesState tests = cards;
  tests.tab = 1;
  AiPagesState drafts = tests;
  drafts.scenarios = {scenario(true), scenario(true)};
  AiPagesState active = tests;
  active.scenarios = {scenario(true), scenario(false)};
  AiPagesState ran = active;
  ran.runs.emplace_back();
  ran.runs.back().label = "Baseline";
  // The table refers to the states instead of copying them, so they must be declared before it and
  // live as long. Some cases meet several conditions at once to show that the order decides:
  // drafts with the server off still ask for activation.
  const struct {
    const char* name;
    const AiPagesState& state;
    bool crawl_open;
    bool mcp_running;
    std::optional<NextStep> step;
  } cases[] = {
      {"no crawl", cards, false, true, NextStep::open_history},
      {"no crawl, tests", tests, false, true, NextStep::open_history},
      {"no cards", empty, true, true, NextStep::build},
      {"proposals", proposals, true, true, NextStep::review_proposals},
      {"cards", cards, true, true, NextStep::export_files},
      {"no scenarios", tests, true, true, NextStep::new_scenario},
      {"all drafts, server off", drafts, true, false, NextStep::activate},
      {"active, server off", active, true, false, NextStep::open_mcp_settings},
      {"active, no run", active, true, true, NextStep::copy_prompt},
      {"a run", ran, true, true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(next_step_line(c.state, c.crawl_open, c.mcp_running).step, c.step) << c.name;
  EXPECT_EQ(next_step_line(ran, true, true).text, "Latest run: Baseline ()") << "a run without a start time";
  EXPECT_EQ(next_step_line(cards, true, true).keys, "D");
  EXPECT_EQ(shortcut_text('B'), "Ctrl\u21e7B");
}

TEST_F(NextStepLines, ThePromptNamesTheCrawlAndTheRunLabel) {
  // The id and the label differ in form, so a prompt with the two swapped fails the check of its
  // ending below.
  const std::string prompt = recommendation_prompt("2026-03-05T14-07-00Z", "2027-02-03 09:05");
  EXPECT_TRUE(prompt.starts_with("Run the recommendation tests of this crawl with the Quarnel MCP tools"));
  EXPECT_NE(prompt.find("submit_recommendation once per scenario"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\n\nThe crawl is \"2026-03-05T14-07-00Z\". Use \"2027-02-03 09:05\" as the run label "
                               "in every submit_recommendation call."));
}

TEST_F(NextStepLines, TheRunLabelIsLocalTimeToTheMinute) {
  const char* previous = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text getenv returned. Afterwards the pointer
  // only tells whether the variable was set.
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Pacific/Kiritimati", 1);
  // localtime_r need not reread TZ by itself, so tzset has to follow the change.
  tzset();
  // 09:05:59 on 3 February 2027 at UTC+14, when it is still 2 February in UTC.
  EXPECT_EQ(run_label(1801595159), "2027-02-03 09:05");
  // TZ belongs to the whole process, and unset differs from empty, so the restore tells the two
  // apart.
  if (previous) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace quarnel::app::ai_pages
