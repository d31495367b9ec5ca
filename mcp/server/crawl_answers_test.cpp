/*
 * Checks the JSON of the status and issue answers, mostly as exact serialized text, so the order
 * of the members is tested along with their values. The helpers build a small crawl status or a
 * run of issue rows whose tab, kind and impact follow from the row number. A status carries a told
 * state worked out from its other fields, so a test that changes a field afterwards has to pass it
 * through told() again before asking for the answer.
 */
#include "mcp/server/crawl_answers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::mcp {
namespace {
namespace json = core::json;

TEST(CrawlAnswers, OneDecimalRoundsHalvesAwayFromZero) {
  // 2.25 and -2.25 lie exactly halfway and show the direction of the rounding on both sides of
  // zero; 3.0 keeps its decimal in the text. The last two are the values JSON has no number for.
  const std::pair<double, std::string> cases[] = {
      {12.34, "12.3"}, {12.36, "12.4"}, {2.25, "2.3"}, {0.05, "0.1"}, {-2.25, "-2.3"}, {3.0, "3.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"}, {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(json::serialize(one_decimal(x)), text) << x;
}

// The status with the state told as the service tells it.
service::CrawlStatus told(service::CrawlStatus status) {
  // Copies the facts out of the status and has the service derive the told state from them. It is
  // a snapshot: later changes to the status do not reach it.
  service::ToldFacts facts;
  facts.state = service::shown_state(status);
  facts.stopped = service::stopped_short(status);
  facts.analysis_cut = status.needs_analysis;
  facts.resumable = status.resumable || status.interrupted;
  facts.running_elsewhere = status.running_elsewhere;
  // Done takes both: a finished state and no analysis still owed. A finished crawl with
  // needs_analysis set is told as stopped, which the first status test relies on.
  facts.analysis_done = status.state == service::CrawlState::finished && !status.needs_analysis;
  facts.pages = status.progress.crawled;
  facts.errors = status.progress.errors;
  facts.created = status.created;
  facts.render = status.render;
  facts.error = status.error;
  status.told = service::told_state(facts);
  return status;
}

// The result is already told, so it can go straight into crawl_status_answer if nothing else is
// changed.
service::CrawlStatus status_of(service::CrawlState state) {
  service::CrawlStatus status;
  status.crawl_id = "20250301-081542";
  status.name = "shop";
  status.state = state;
  status.progress.crawled = 7;
  // The two queue figures differ on purpose of the check: the answer has to show the larger one,
  // 5.
  status.progress.queued = 2;
  status.frontier_pending = 5;
  status.progress.urls_per_sec = 12.34;
  status.config.start_urls = {"https://s.test/"};
  status.config.threads = 4;
  status.file = "/data/crawls/shop.quarnel";
  return told(std::move(status));
}

TEST(CrawlAnswers, StatusAnswerKeepsItsOrderAndHints) {
  // Finished on record, yet with its analysis owed and an interruption noted, so the expected text
  // says "stopped", "pending" and resumable. The error appears under `error` alone, with no
  // `reason` member.
  auto status = status_of(service::CrawlState::finished);
  status.needs_analysis = true;
  status.interrupted = true;
  status.error = "stopped";
  // The quarter second makes the time need a fraction, which is printed with three digits as
  // .250Z.
  status.created = core::Timestamp(std::chrono::seconds(1740816942)) + std::chrono::milliseconds(250);
  // Stopped during its analysis: a stopped crawl whose analysis is pending.
  EXPECT_EQ(json::serialize(crawl_status_answer(told(status))),
            R"({"crawl_id":"20250301-081542","name":"shop","state":"stopped","crawled":7,"queued":5,"errors":0,)"
            R"("urls_per_sec":12.3,"elapsed_secs":0.0,"config":{"mode":"site","start_urls":["https://s.test/"],)"
            R"("render":"text_only","max_urls":null,"max_depth":null,"threads":4},"file":"/data/crawls/shop.quarnel",)"
            R"("created":"2025-03-01T08:15:42.250Z","resumable":true,"needs_analysis":true,"analysis":"pending",)"
            R"("hint":"stopped, its analysis not run: run_analysis computes the issues of the pages crawled so far, )"
            R"(or resume_crawl continues it","error":"stopped",)"
            R"("interrupted":true})");

  // One plain crawl for each state, with no error, no render tally and no interruption, so each
  // hint is the general one for its outcome. The failed crawl has no reason to point to and gets
  // the shortest text.
  const std::pair<service::CrawlState, std::string> hints[] = {
      {service::CrawlState::idle, "idle: resume_crawl continues queued URLs, or the crawl never started"},
      {service::CrawlState::running, "still working: call crawl_status again (wait_seconds lets the server wait)"},
      {service::CrawlState::analysing, "still working: call crawl_status again (wait_seconds lets the server wait)"},
      {service::CrawlState::paused, "paused: resume_crawl continues it"},
      {service::CrawlState::finished, "done: list_issues, query_urls, export"},
      {service::CrawlState::failed, "failed: resume_crawl may continue it"},
  };
  for (const auto& [state, hint] : hints) {
    const auto answer = crawl_status_answer(status_of(state));
    EXPECT_EQ(answer.as_object().find("hint")->as_string(), hint);
    // Without a creation time the key stays and is null, whereas the two flags after it are left
    // out altogether when they are false.
    EXPECT_TRUE(answer.as_object().find("created")->is_null());
    EXPECT_FALSE(answer.as_object().contains("interrupted"));
    EXPECT_FALSE(answer.as_object().contains("running_elsewhere"));
  }

  // A crawl that another process runs says so in a key of its own, not in
  // the hint's words alone, whatever its state.
  for (const auto state : {service::CrawlState::running, service::CrawlState::paused, service::CrawlState::analysing}) {
    // The flag is set after status_of has told the state, hence the second told() below; without
    // it the hint would still be the one for a local crawl.
    auto elsewhere = status_of(state);
    elsewhere.running_elsewhere = true;
    const auto answer = crawl_status_answer(told(elsewhere));
    const auto* flag = answer.as_object().find("running_elsewhere");
    ASSERT_TRUE(flag);
    EXPECT_TRUE(flag->as_bool());
    EXPECT_EQ(answer.as_object().find("hint")->as_string(),
              "running in another process (the console or the desktop program): watch it with crawl_status; "
              "it cannot be paused, stopped, resumed or deleted from here");
    // Only the hint is replaced for such a crawl: its state is still named running, paused or
    // analysing.
    EXPECT_EQ(answer.as_object().find("state")->as_string(), crawl_state_name(state));
  }
}

// A crawl that renders its pages says what the browser made of them; one
// whose renders all failed says so in its hint too.
TEST(CrawlAnswers, StatusAnswerTellsTheRenders) {
  // An empty `member` stands for no `render` key at all, as for a crawl that reads text only.
  const struct {
    const char* name;
    std::optional<core::RenderTally> render;
    std::string member;
    std::string hint;
  } cases[] = {
      {"text only", std::nullopt, "", "done: list_issues, query_urls, export"},
      {"rendered", core::RenderTally{5, 0, std::nullopt}, R"({"rendered":5,"failed":0,"first_failure":null})",
       "done: list_issues, query_urls, export"},
      {"some failed", core::RenderTally{4, 1, "network: x"}, R"({"rendered":4,"failed":1,"first_failure":"network: x"})",
       "done: list_issues, query_urls, export"},
      {"none rendered", core::RenderTally{0, 5, "network: x"},
       R"({"rendered":0,"failed":5,"first_failure":"network: x"})",
       "failed: the browser rendered no page (see `render` and `reason`): the JavaScript findings are missing; "
       "list_issues, query_urls, export"},
      // One page tried and failed is as bad as many.
      {"the one page failed", core::RenderTally{0, 1, "network: y"},
       R"({"rendered":0,"failed":1,"first_failure":"network: y"})",
       "failed: the browser rendered no page (see `render` and `reason`): the JavaScript findings are missing; "
       "list_issues, query_urls, export"},
  };
  // Every case starts from a finished crawl, so the tally alone makes the difference. With 4
  // rendered and 1 failed it is still done; with 0 rendered and 1 or 5 failed it is told as
  // failed.
  for (const auto& c : cases) {
    auto status = status_of(service::CrawlState::finished);
    status.render = c.render;
    const auto answer = crawl_status_answer(told(status));
    const auto* render = answer.as_object().find("render");
    EXPECT_EQ(render ? json::serialize(*render) : "", c.member) << c.name;
    EXPECT_EQ(answer.as_object().find("hint")->as_string(), c.hint) << c.name;
  }
}

// A told state whose analysis is done, so the totals are given as numbers.
service::ToldState analysed() { return service::told_without_file(service::CrawlState::finished, false); }

// Even rows belong to h1 and odd ones to page_titles, while priority and kind both run 0, 1, 2 and
// start over. Row 4 is thus an h1 row with priority 1.
std::vector<service::IssueEntry> issues(std::size_t n) {
  std::vector<service::IssueEntry> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    rows[i].id = "tab.issue" + std::to_string(i);
    rows[i].tab = i % 2 ? "page_titles" : "h1";
    rows[i].priority = static_cast<std::uint8_t>(i % 3);
    rows[i].kind = static_cast<std::uint8_t>(i % 3);
  }
  return rows;
}

TEST(CrawlAnswers, IssuesAnswerPagesTheMatchingRows) {
  service::IssueSummary summary;
  summary.issues = issues(350);
  // Held by value, because the answer it comes from is a temporary that ends with this statement.
  auto page = issues_answer("c", summary, std::nullopt, resource_issue_query(), analysed()).as_object();
  EXPECT_EQ(page.find("returned")->as_unsigned(), 300u);
  EXPECT_EQ(page.find("next_offset")->as_unsigned(), 300u);
  EXPECT_EQ(page.find("issues")->as_array().size(), 300u);
  // No overview was passed, so the score is null even though the analysis is done.
  EXPECT_TRUE(page.find("health_score")->is_null());

  summary.issues = issues(12);
  page = issues_answer("c", summary, std::nullopt, resource_issue_query(), analysed()).as_object();
  EXPECT_EQ(page.find("returned")->as_unsigned(), 12u);
  EXPECT_TRUE(page.find("next_offset")->is_null());

  // Combines two filters with an offset, which counts matching rows and not rows of the summary:
  // skipping 1 of the 4 matches leaves 3, while the counts by impact still cover all 4.
  IssueQuery query;
  query.tab = "h1";
  query.min_impact = 1;
  query.offset = 1;
  query.include_fix = true;
  page = issues_answer("c", summary, std::nullopt, query, analysed()).as_object();
  // h1 rows are the even ones: priorities 0,2,1,0,2,1; medium or above: 4 of them.
  EXPECT_EQ(json::serialize(*page.find("matching_by_impact")), R"({"high":2,"medium":2,"low":0})");
  EXPECT_EQ(page.find("matching")->as_unsigned(), 4u);
  EXPECT_EQ(page.find("returned")->as_unsigned(), 3u);
  EXPECT_TRUE(page.find("issues")->as_array()[0].as_object().contains("fix"));

  // An offset equal to the number of matches is the first one past the end.
  query.offset = 4;
  EXPECT_TRUE(issues_answer("c", summary, std::nullopt, query, analysed()).as_object().find("issues")->as_array().empty());
}

TEST(CrawlAnswers, IssueEntriesAndTheHealthObject) {
  // Row 1 has kind 1 and priority 1, which read as notice and medium. It alone has a plugin, a key
  // that is written only when set.
  auto rows = issues(2);
  rows[1].plugin = "eeat";
  rows[1].share = 12.36;
  rows[1].description = "d";
  // The limit of 5 reaches past the end, so one entry comes back. Its share of 12.36 becomes 12.4,
  // and there is no `fix` because it was not asked for.
  EXPECT_EQ(json::serialize(json::Value(issue_entries(rows, 1, 5, false))),
            R"([{"id":"tab.issue1","tab":"page_titles","kind":"notice","impact":"medium","urls":0,"percent":12.4,)"
            R"("description":"d","plugin":"eeat"}])");

  service::IssueSummary summary;
  service::CrawlOverview overview;
  overview.html_pages = 4;
  overview.pages_with_errors = 1;
  overview.score = 75;
  overview.level = service::HealthLevel::fair;
  // page_titles comes twice and before h1: the expected object has it once, with the later count
  // of 3, and after h1.
  overview.pages_with_errors_by_tab = {{"page_titles", 1}, {"h1", 1}, {"page_titles", 3}};
  auto answer = issues_answer("c", summary, overview, resource_issue_query(), analysed());
  EXPECT_EQ(json::serialize(*answer.as_object().find("health_score")),
            R"({"score":75,"level":"fair","html_pages":4,"html_pages_with_errors":1,)"
            R"("pages_with_errors_by_tab":{"h1":1,"page_titles":3}})");
  // Before the analysis has run neither the score nor the totals are known.
  summary.errors = 3;
  // The same summary and overview are used again with a pending analysis, so the nulls below come
  // from the told state and not from missing data.
  const service::ToldState stopped = service::told_without_file(service::CrawlState::paused, true);
  answer = issues_answer("c", summary, overview, resource_issue_query(), stopped);
  EXPECT_TRUE(answer.as_object().find("health_score")->is_null());
  EXPECT_EQ(json::serialize(*answer.as_object().find("counts")), R"({"errors":null,"notices":null,"improvements":null})");
  EXPECT_EQ(answer.as_object().find("analysis")->as_string(), "pending");
  EXPECT_TRUE(answer.as_object().contains("note"));
  EXPECT_EQ(json::serialize(issue_counts_answer(summary, stopped)),
            R"({"errors":null,"notices":null,"improvements":null,"total_urls":0,"analysis":"pending"})");
  // With the analysis done the 3 errors appear, the other totals are real zeros and the `analysis`
  // key is gone.
  EXPECT_EQ(json::serialize(issue_counts_answer(summary, analysed())),
            R"({"errors":3,"notices":0,"improvements":0,"total_urls":0})");
  // A crawl without HTML pages has nothing to score, so health is null although the analysis is
  // done.
  overview.html_pages = 0;
  answer = issues_answer("c", summary, overview, resource_issue_query(), analysed());
  EXPECT_TRUE(answer.as_object().find("health_score")->is_null());
}

}  // namespace
}  // namespace quarnel::mcp
