// One crawl's state read on every path that tells it: the console's summary
// (text, JSON, exit code), `crawls list` (text and JSON), the MCP answers
// (crawl_status, list_crawls, open_crawl's and the resource's issue counts,
// list_issues) and the crawl summary report. Each row drives a crawl of a
// small loopback site into one state; every path must name the same state,
// the same page and error counts and the same pending marks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cli/commands/crawl_command.h"
#include "cli/commands/crawl_summary.h"
#include "cli/testing/cli_run.h"
#include "core/json/json.h"
#include "crawler/analysis_testing.h"
#include "export/start_problem.h"
#include "mcp/server/crawl_answers.h"
#include "mcp/server/listing_answers.h"
#include "render/test_support.h"
#include "service/crawls/crawl_site_fixture.h"
#include "service/exports/export_operations.h"
#include "testing/eventually.h"
#include "testing/free_port.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using service::testing::SiteService;
using namespace std::chrono_literals;

struct Expected {
  std::string key;  // the told state's key
  bool analysed = false;
  // The console crawl's exit code, for a crawl that ended.
  std::optional<int> exit;
  // Counted once the row's crawl is in its state: the pages and error pages
  // every path must give (none: a running crawl's move on).
  bool settled = true;
};

const json::Value* member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.as_object().find(key) : nullptr;
}

std::string text_of(const json::Value* value) {
  if (!value) return "<absent>";
  if (value->is_string()) return value->as_string();
  return json::serialize(*value);
}

void enable_the_console(SiteService& s) {
  auto enabled = s.service.modify_settings([](service::Settings& settings) { settings.cli.enabled = true; });
  ASSERT_TRUE(enabled) << enabled.error().message;
}

// Reads the crawl `id` of `s` on every path and checks each against `e`.
void read_every_path(SiteService& s, const std::string& id, const Expected& e) {
  auto status = s.run(s.service.crawl_status(id));
  ASSERT_TRUE(status) << status.error().message;
  const service::ToldState& told = status->told;
  EXPECT_EQ(service::told_state_key(told.outcome), e.key);
  EXPECT_EQ(told.analysis_done, e.analysed);
  const std::string analysis = e.analysed ? "done" : "pending";
  const std::string pages = std::to_string(told.pages);
  const std::string errors = std::to_string(told.errors);
  if (e.settled) {
    EXPECT_GT(told.pages, 0u);
    // The file's own count, not an engine's that only analysed it.
    auto stored = store::CrawlFile::open_read_only(status->file);
    ASSERT_TRUE(stored) << stored.error().message;
    auto errors_on_file = (*stored)->error_page_count();
    ASSERT_TRUE(errors_on_file);
    EXPECT_EQ(told.errors, *errors_on_file);
    (void)(*stored)->close();
  }

  // The console's summary of a crawl that ended there.
  {
    CrawlSummary summary;
    summary.id = id;
    summary.file = status->file;
    summary.state = status->state;
    summary.told = told;
    summary.stats = status->progress;
    summary.render = status->render;
    summary.error = status->error;
    auto written = summary_json(summary);
    ASSERT_TRUE(written);
    auto parsed = json::parse(*written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(text_of(member(*parsed, "state")), e.key) << "console --json";
    EXPECT_EQ(text_of(member(*parsed, "analysis")), analysis) << "console --json";
    const std::vector<std::string> lines = summary_lines(summary);
    EXPECT_EQ(lines[2].rfind("state      " + std::string(service::crawl_outcome_name(told.outcome)), 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3].rfind("pages      " + pages + " crawled, " + errors + " errors", 0), 0u) << lines[3];
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "findings   pending: the analysis has not run") != lines.end(),
              !e.analysed);
    if (e.exit) {
      EXPECT_EQ(crawl_exit(summary, std::nullopt).code, *e.exit) << "console exit code";
    }
  }

  // MCP crawl_status and open_crawl, whose answer it is.
  {
    const json::Value answer = mcp::crawl_status_answer(*status);
    EXPECT_EQ(text_of(member(answer, "state")), e.key) << "crawl_status";
    EXPECT_EQ(text_of(member(answer, "analysis")), analysis) << "crawl_status";
    if (e.settled) {
      EXPECT_EQ(text_of(member(answer, "crawled")), pages) << "crawl_status";
      EXPECT_EQ(text_of(member(answer, "errors")), errors) << "crawl_status";
    }
    EXPECT_EQ(member(answer, "reason") != nullptr, told.outcome == service::CrawlOutcome::failed) << "crawl_status";
    if (e.key == "failed") {
      EXPECT_NE(text_of(member(answer, "hint")).find("`reason`"), std::string::npos) << text_of(member(answer, "hint"));
    }
  }

  // MCP list_crawls, the in-process list and the console's `crawls list`.
  {
    auto list = s.run(s.service.list_crawls());
    ASSERT_TRUE(list);
    const auto found = std::find_if(list->begin(), list->end(), [&](const service::CrawlSummary& c) {
      return c.crawl_id == id;
    });
    ASSERT_NE(found, list->end());
    if (e.settled) {
      EXPECT_EQ(found->told, told);
    }
    EXPECT_EQ(found->told.outcome, told.outcome);
    EXPECT_EQ(found->health_score.has_value() && !e.analysed, false) << "a score before the analysis";
    const json::Array entries = mcp::crawl_entries({*found}, 1);
    EXPECT_EQ(text_of(member(entries.front(), "state")), e.key) << "list_crawls";
    EXPECT_EQ(text_of(member(entries.front(), "analysis")), analysis) << "list_crawls";
    if (e.settled) {
      EXPECT_EQ(text_of(member(entries.front(), "pages")), pages) << "list_crawls";
    }

    const std::string data = (s.dir / "data").string();
    const auto listed = testing::run_cli({"--data-dir", data, "--json", "crawls", "list"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    auto rows = json::parse(listed.out);
    ASSERT_TRUE(rows && rows->is_array()) << listed.out;
    const std::string file_name = status->file.filename().string();
    const json::Value* row = nullptr;
    for (const json::Value& r : rows->as_array()) {
      if (fs::path(text_of(member(r, "path"))).filename() == file_name) row = &r;
    }
    ASSERT_TRUE(row) << listed.out;
    EXPECT_EQ(text_of(member(*row, "state")), e.key) << "crawls list --json";
    EXPECT_EQ(text_of(member(*row, "analysis")), analysis) << "crawls list --json";
    if (e.settled) {
      EXPECT_EQ(text_of(member(*row, "pages")), pages) << "crawls list --json";
      EXPECT_EQ(text_of(member(*row, "errors")), errors) << "crawls list --json";
    }
    if (!e.analysed) {
      EXPECT_TRUE(member(*row, "health")->is_null()) << "crawls list --json";
    }
    // The reason worded as the console's `crawl --json` words it.
    if (told.start_problem) {
      const json::Value* problem = member(*row, "start_problem");
      ASSERT_TRUE(problem) << "crawls list --json";
      EXPECT_EQ(text_of(member(*problem, "message")), exporting::start_problem_text(*told.start_problem))
          << "crawls list --json";
    }
    const auto text = testing::run_cli({"--data-dir", data, "crawls", "list"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    std::istringstream in(text.out);
    bool seen = false;
    for (std::string line; std::getline(in, line);) {
      if (line.find(fs::path(file_name).stem().string()) == std::string::npos) continue;
      seen = true;
      EXPECT_NE(line.find(std::string(service::crawl_outcome_name(told.outcome))), std::string::npos) << line;
    }
    EXPECT_TRUE(seen) << text.out;
  }

  // MCP list_issues, the issues resource and open_crawl's issue counts: no
  // total and no score before the analysis.
  {
    auto issues = s.run(s.service.issue_counts(id));
    ASSERT_TRUE(issues) << issues.error().message;
    std::optional<service::CrawlOverview> overview;
    if (auto read = s.run(s.service.crawl_overview(id))) overview = std::move(*read);
    const json::Value answer = mcp::issues_answer(id, *issues, overview, mcp::IssueQuery{}, told);
    EXPECT_EQ(text_of(member(answer, "analysis")), analysis) << "list_issues";
    EXPECT_EQ(member(*member(answer, "counts"), "errors")->is_null(), !e.analysed) << "list_issues";
    if (!e.analysed) {
      EXPECT_TRUE(member(answer, "health_score")->is_null()) << "list_issues";
    }
    const json::Value counts = mcp::issue_counts_answer(*issues, told);
    EXPECT_EQ(member(counts, "errors")->is_null(), !e.analysed) << "issue_counts";
    // The console's `issues --json` has a health score where list_issues has one.
    if (e.settled && e.key != "paused") {
      const auto console = testing::run_cli(
          {"--data-dir", (s.dir / "data").string(), "--json", "issues", status->file.string()});
      ASSERT_EQ(console.exit_code, 0) << console.err;
      auto parsed = json::parse(console.out);
      ASSERT_TRUE(parsed) << console.out;
      EXPECT_EQ(text_of(member(*parsed, "health")) == "null", member(answer, "health_score")->is_null())
          << "issues --json " << console.out;
      // A start that fetched no page has nothing to score.
      if (told.start_problem && told.start_problem->kind == core::StartProblemKind::refused) {
        EXPECT_EQ(text_of(member(*parsed, "health")), "null") << "issues --json " << console.out;
      }
    }
  }

  // The crawl summary report: no score and no totals before the analysis.
  if (e.key != "running" && e.key != "analysing") {
    const fs::path folder = s.dir / ("report-" + e.key + "-" + analysis);
    core::Report report;
    report.id = core::ReportId::crawl_summary;
    auto written = s.run(service::run_report(s.service, id, report, folder, core::Format::csv));
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written->analysis_pending, !e.analysed) << "report";
    std::ifstream in(written->files.front());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("Analysis,pending") != std::string::npos, !e.analysed) << text.str();
  }
}

TEST(ToldStatePaths, EveryPathTellsACrawlAsTheServiceTellsIt) {
  // Slow pages, one thread: the crawl is caught running and paused.
  SiteService s(30, 300, 12);
  enable_the_console(s);
  core::CrawlConfig config = s.config(1);
  auto id = s.run(s.service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_TRUE(quarnel::testing::eventually([&] {
    auto status = s.run(s.service.crawl_status(*id));
    return status && status->told.outcome == service::CrawlOutcome::running && status->progress.crawled >= 2;
  }, 60s, 10ms));
  {
    SCOPED_TRACE("running");
    read_every_path(s, *id, {"running", false, std::nullopt, false});
  }
  ASSERT_TRUE(s.run(s.service.pause_crawl(*id)));
  ASSERT_TRUE(quarnel::testing::eventually([&] {
    auto status = s.run(s.service.crawl_status(*id));
    return status && status->told.outcome == service::CrawlOutcome::paused;
  }, 60s, 10ms));
  {
    SCOPED_TRACE("paused");
    read_every_path(s, *id, {"paused", false, std::nullopt, false});
  }
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
  {
    SCOPED_TRACE("stopped");
    read_every_path(s, *id, {"stopped", false, 1});
  }
  // Its analysis run by hand: still stopped (URLs are left), but its
  // figures are known, and its pages are still the file's.
  const std::uint64_t stopped_pages = s.run(s.service.crawl_status(*id))->told.pages;
  ASSERT_TRUE(s.run(s.service.run_analysis(*id)));
  {
    SCOPED_TRACE("re-analysed");
    read_every_path(s, *id, {"stopped", true, 1});
    EXPECT_EQ(s.run(s.service.crawl_status(*id))->told.pages, stopped_pages);
  }

  auto whole = s.run(s.service.start_crawl(s.config(4), std::nullopt, std::nullopt));
  ASSERT_TRUE(whole) << whole.error().message;
  ASSERT_TRUE(s.run(s.service.wait_for_crawl(*whole)));
  {
    SCOPED_TRACE("finished");
    read_every_path(s, *whole, {"finished", true, 0});
  }
  const service::ToldState finished = s.run(s.service.crawl_status(*whole))->told;
  auto closed = s.run(s.service.close_crawl(*whole));
  ASSERT_TRUE(closed) << closed.error().message;
  auto reopened = s.run(s.service.open_crawl(*closed));
  ASSERT_TRUE(reopened) << reopened.error().message;
  {
    SCOPED_TRACE("reopened from its file");
    read_every_path(s, *reopened, {"finished", true, 0});
    const service::ToldState again = s.run(s.service.crawl_status(*reopened))->told;
    EXPECT_EQ(again.pages, finished.pages);
    EXPECT_EQ(again.errors, finished.errors);
    EXPECT_GT(again.errors, 0u);
    EXPECT_EQ(again.created, finished.created);
  }

  // A copy of the crawl file is the same crawl: made when the crawl was
  // made, not when the copy was, whether it is open or not.
  auto copied_from = s.run(s.service.close_crawl(*reopened));
  ASSERT_TRUE(copied_from) << copied_from.error().message;
  const fs::path copy = copied_from->parent_path() / "copy-of-the-crawl.quarnel";
  ASSERT_TRUE(store::copy_crawl_file(*copied_from, copy));
  {
    auto listed = s.run(s.service.list_crawls());
    ASSERT_TRUE(listed);
    for (const service::CrawlSummary& row : *listed) {
      if (row.path.filename() == copy.filename()) {
        EXPECT_EQ(row.told.created, finished.created) << "closed copy";
      }
    }
    auto opened_copy = s.run(s.service.open_crawl(copy));
    ASSERT_TRUE(opened_copy) << opened_copy.error().message;
    EXPECT_EQ(s.run(s.service.crawl_status(*opened_copy))->told.created, finished.created) << "open copy";
  }

  // Starts that reached no page, crawled by the console: a start URL that
  // refuses the connection, and a list of more start URLs than a handful,
  // each answering with an error.
  const std::string data = (s.dir / "data").string();
  quarnel::testing::FixtureServer broken;
  std::vector<std::string> erring = {"crawl"};
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/e" + std::to_string(i);
    broken.serve(path, quarnel::testing::Response::html("<html><body>down</body></html>", 500));
    erring.push_back(broken.url(path));
  }
  const std::vector<std::pair<const char*, std::vector<std::string>>> failed_starts = {
      {"a start that reached no page",
       {"crawl", "http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/"}},
      {"five start URLs that answered 500", erring},
  };
  for (const auto& [name, crawl] : failed_starts) {
    SCOPED_TRACE(name);
    std::vector<std::string> arguments = {"--data-dir", data, "--json"};
    arguments.insert(arguments.end(), crawl.begin(), crawl.end());
    arguments.insert(arguments.end(), {"--threads", "1"});
    const auto failed_run = testing::run_cli(arguments);
    EXPECT_EQ(failed_run.exit_code, kExitReachedNoPage) << failed_run.err;
    auto failed_summary = json::parse(failed_run.out);
    ASSERT_TRUE(failed_summary) << failed_run.out;
    EXPECT_EQ(text_of(member(*failed_summary, "state")), "failed") << failed_run.out;
    auto failed = s.run(s.service.open_crawl(fs::path(text_of(member(*failed_summary, "file")))));
    ASSERT_TRUE(failed) << failed.error().message;
    read_every_path(s, *failed, {"failed", true, kExitReachedNoPage});
  }
}

// A stop while the analysis runs (held at its start until the stop comes):
// stopped, its analysis pending, not failed, on every path, and so after
// a reopening.
TEST(ToldStatePaths, AStopDuringTheAnalysisIsAStopWithTheAnalysisPending) {
  std::mutex mutex;
  std::condition_variable_any held_changed;
  bool held = false;
  crawler::set_analysis_hold_for_testing([&](std::stop_token stop) {
    std::unique_lock lock(mutex);
    held = true;
    held_changed.notify_all();
    held_changed.wait(lock, stop, [] { return false; });
  });
  const struct Unhold {
    ~Unhold() { crawler::set_analysis_hold_for_testing(nullptr); }
  } unhold;
  SiteService s(8, 0, 0);
  enable_the_console(s);
  auto id = s.run(s.service.start_crawl(s.config(), std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(held_changed.wait_for(lock, 120s, [&] { return held; })) << "the analysis never began";
  }
  auto analysing = s.run(s.service.crawl_status(*id));
  ASSERT_TRUE(analysing);
  EXPECT_EQ(analysing->state, service::CrawlState::analysing);
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
  // The run's last writes follow its end; until they are done the file is
  // another process's run to the console, which reads it as analysing.
  ASSERT_TRUE(quarnel::testing::eventually([&] {
    auto open = s.service.get_crawl(*id);
    return open && !(*open)->holds_run_lock();
  }, 120s, 5ms));
  {
    SCOPED_TRACE("stopped during the analysis");
    read_every_path(s, *id, {"stopped", false, 1});
  }
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed) << closed.error().message;
  auto reopened = s.run(s.service.open_crawl(*closed));
  ASSERT_TRUE(reopened) << reopened.error().message;
  {
    SCOPED_TRACE("stopped during the analysis, reopened");
    read_every_path(s, *reopened, {"stopped", false, 1});
  }
}

// A rendered crawl of a single page that the browser cannot load: failed,
// with the browser's reason, on every path, though only one page was tried.
TEST(ToldStatePaths, ARenderedCrawlWithNoPageRenderedFailsOnEveryPath) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  SiteService s(2, 0, 0);
  enable_the_console(s);
  quarnel::testing::FixtureServer page;
  page.on("/", render::testing::refused_by_the_browser(quarnel::testing::Response::html(
                   "<html><head><title>One</title></head><body>one</body></html>")));
  const std::string data = (s.dir / "data").string();
  const auto run = testing::run_cli(
      {"--data-dir", data, "--json", "crawl", page.url("/"), "--render", "js", "--threads", "1", "--max-urls", "1"},
      {"QUARNEL_CHROME=" + chromium->string()});
  EXPECT_EQ(run.exit_code, 1) << run.err << run.out;
  auto summary = json::parse(run.out);
  ASSERT_TRUE(summary) << run.out;
  EXPECT_EQ(text_of(member(*member(*summary, "render"), "failed")), "1") << run.out;
  EXPECT_EQ(text_of(member(*summary, "state")), "failed") << run.out;
  auto id = s.run(s.service.open_crawl(fs::path(text_of(member(*summary, "file")))));
  ASSERT_TRUE(id) << id.error().message;
  read_every_path(s, *id, {"failed", true, 1});
  auto status = s.run(s.service.crawl_status(*id));
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->told.rendered_no_page);
  EXPECT_NE(text_of(member(mcp::crawl_status_answer(*status), "hint")).find("the browser rendered no page"),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli
