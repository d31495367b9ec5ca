// How a crawl's outcome reads in the window on the service backend: a start
// URL that gives no page says why, an address that cannot be crawled is
// refused in the field, a stopped crawl reads as paused and offers Resume,
// and the counts of the Summary and the status bar are the crawl's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <array>
#include <map>
#include <thread>
#include <vector>

#include "app/window/root_window_fixture.h"
#include "app/backend/forwarding_backend.h"
#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/detail/detail_tabs.h"
#include "app/screens/crawl/imports/log_import.h"
#include "app/screens/history/history_rows.h"
#include "app/ui/number_format.h"
#include "app/window/root_view.h"
#include "store/link_figures.h"
#include "testing/free_port.h"

namespace quarnel::app {
namespace {

using testing::Window;

namespace fs = std::filesystem;
using namespace std::chrono_literals;


void english() {
  register_translations();
  set_current_locale("en");
}

bool ended(CrawlState state) { return state == CrawlState::finished || state == CrawlState::failed; }

TEST(ServiceCrawlOutcome, AStartURLThatGivesNoPageSaysWhyAndHasNoHealthScore) {
  english();
  quarnel::testing::FixtureServer blocked;
  blocked.on("/robots.txt", [](const auto&) { return quarnel::testing::Response::text(200, "User-agent: *\nDisallow: /\n"); });
  blocked.on("/", [](const auto&) { return quarnel::testing::Response::html("<html><title>Shop</title></html>"); });
  const std::string closed_at = "127.0.0.1:" + std::to_string(quarnel::testing::free_port());
  const std::string closed = "http://" + closed_at + "/";
  // The toasts name the host and its port.
  std::string blocked_at = blocked.url("/").substr(std::string("http://").size());
  blocked_at.pop_back();
  struct Case {
    const char* name;
    std::string address;
    std::string reason;
    bool robots;
  };
  const std::vector<Case> cases = {
      {"unknown host", "http://no-such-shop.invalid/", "Could not resolve host no-such-shop.invalid", false},
      {"closed port", closed, "Connection refused by " + closed_at, false},
      {"robots.txt", blocked.url("/"), "robots.txt of " + blocked_at + " disallows the start URL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quarnel::testing::TempDir dir{"quarnel-outcome"};
    auto backend = testing::open_backend(dir / "data");
    {
      Window window(backend);
      window.type_and_enter(c.address);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_id.has_value(); }, 20000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return ended(window.screen().crawl_state); }, 60000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().start_problem.has_value(); }, 20000));
      const screens::StartProblem& problem = *window.screen().start_problem;
      EXPECT_NE(problem.text.find(c.reason), std::string::npos) << problem.text;
      EXPECT_EQ(problem.robots, c.robots);
      // Where the user looks: under the toolbar, and in a notice.
      QApplication::processEvents();
      window.view().render();
      auto* banner = window.find<QWidget>("start-problem");
      ASSERT_NE(banner, nullptr);
      EXPECT_TRUE(banner->isVisible());
      auto* text = window.find<QLabel>("start-problem-text");
      ASSERT_NE(text, nullptr);
      EXPECT_TRUE(text->text().contains(QString::fromStdString(c.reason).toHtmlEscaped())) << text->text().toStdString();
      auto* robots = window.find<QPushButton>("start-problem-robots");
      ASSERT_NE(robots, nullptr);
      EXPECT_EQ(robots->isVisible(), c.robots);
      if (c.robots) {
        // The way out the configuration offers, named by its own labels.
        EXPECT_NE(problem.text.find(translate("config.robots.behaviour.ignore").str()), std::string::npos);
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return window.toast_with(c.reason); }, 5000));
      // The status bar names the crawl as History does: it failed, it did not finish.
      window.root->render();
      auto* state = window.find<QLabel>("status-state-label");
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(state->text().toStdString(), translate("app.status.failed").str());
      // No HTML page, no score: History shows none rather than 100.
      const std::vector<StoredCrawlRow> rows = backend->list_crawls();
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_FALSE(rows[0].health_score.has_value()) << int(*rows[0].health_score);
      ASSERT_TRUE(rows[0].told);
      EXPECT_EQ(rows[0].told->outcome, service::CrawlOutcome::failed);
      // History says why beside the crawl's state.
      const std::optional<std::string> line = screens::start_problem_line(rows[0]);
      ASSERT_TRUE(line.has_value());
      EXPECT_NE(line->find(c.reason), std::string::npos) << *line;
    }
    backend->shutdown();
  }
}

TEST(ServiceCrawlOutcome, ACrawlOfARealSiteShowsNoStartProblemAndKeepsItsScore) {
  english();
  testing::BackendSite env{12};
  Window window(env.backend);
  window.type_and_enter(env.server.url("/"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_state == CrawlState::finished; }, 120000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto rows = env.backend->list_crawls();
    return rows.size() == 1 && rows[0].health_score.has_value();
  }, 20000));
  QTest::qWait(500);
  EXPECT_FALSE(window.screen().start_problem.has_value());
}

TEST(ServiceCrawlOutcome, AnAddressThatCannotBeCrawledIsRefusedInTheField) {
  english();
  struct Case {
    const char* input;
    bool list_mode;
    const char* refusal;  // a part of it; nullptr: accepted
  };
  const Case cases[] = {
      {"htp:/peak shop", false, "(htp:)"},
      {"ftp://example.com/", false, "(ftp:)"},
      {"mailto:shop@example.com", false, "(mailto:)"},
      // The typed rule every front end reads: an http scheme without "://".
      {"http:example.com:8080/", false, "(http:)"},
      {"mailto:1@example.com:25/", false, "(mailto:)"},
      {"peak shop.com", false, "No spaces"},
      {"https://peak shop/", false, "No spaces"},
      {"example.com", false, nullptr},
      {"HTTPS://Example.com/a b", false, nullptr},
      {"localhost:8080/shop", false, nullptr},
      {"[::1]:8080", false, nullptr},
      {"", false, nullptr},
      {"htp:/a b", true, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = screens::address_refusal(c.input, c.list_mode);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal) << c.input << ": " << *refusal;
    } else {
      ASSERT_TRUE(refusal) << c.input;
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << c.input << ": " << *refusal;
    }
  }

  // In the window: nothing starts, the field says why until the text changes.
  quarnel::testing::TempDir dir{"quarnel-refusal"};
  auto backend = testing::open_backend(dir / "data");
  {
    Window window(backend);
    window.type_and_enter("htp:/peak shop");
    QTest::qWait(300);
    window.view().render();
    EXPECT_FALSE(window.screen().starting);
    EXPECT_FALSE(backend->current_crawl_id().has_value());
    EXPECT_FALSE(fs::exists(dir / "data" / "crawls") && !fs::is_empty(dir / "data" / "crawls"));
    auto* error = window.find<QLabel>("url-input-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->toolTip().contains(QStringLiteral("htp:"))) << error->toolTip().toStdString();
    EXPECT_TRUE(window.view().url_field()->property("invalid").toBool());
    QTest::keyClick(window.view().url_field(), Qt::Key_Backspace);
    window.view().render();
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(window.view().url_field()->property("invalid").toBool());
  }
  backend->shutdown();
}

TEST(ServiceCrawlOutcome, AStoppedCrawlShowsItselfAsStoppedAndResumesFromTheCrawlScreen) {
  english();
  testing::BackendSite env{40, 36, 150};
  Window window(env.backend);
  window.type_and_enter(env.server.url("/"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.root->progress().crawled >= 3; }, 60000));
  auto* stop = window.find<QPushButton>("stop");
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { window.view().render(); return stop->isEnabled(); }, 5000));
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_state == CrawlState::paused; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.root->crawl_state() == CrawlState::paused; }, 5000));
  // Stopped for good: the crawl is over, not running on, and says so.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_stopped && window.root->crawl_stopped(); }, 5000));
  QTest::qWait(600);
  EXPECT_EQ(window.screen().crawl_state, CrawlState::paused);
  EXPECT_GT(window.root->progress().queued, 0u);
  window.root->render();
  window.view().render();
  auto* state = window.find<QLabel>("status-state-label");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->text().toStdString(), translate("app.status.stopped").str());
  // No live figures: no rate, no workers.
  for (const char* live : {"status-rate", "status-threads"}) {
    auto* item = window.find<QLabel>(live);
    ASSERT_NE(item, nullptr) << live;
    EXPECT_FALSE(item->isVisibleTo(window.root)) << live << ": " << item->text().toStdString();
  }
  EXPECT_FALSE(stop->isEnabled());
  auto* new_crawl = window.find<QPushButton>("new-crawl");
  ASSERT_NE(new_crawl, nullptr);
  EXPECT_TRUE(new_crawl->isVisibleTo(window.root));
  auto* start = window.find<QPushButton>("start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->text().toStdString(), translate("crawl.action.resume").str());
  const std::vector<StoredCrawlRow> rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, CrawlState::paused);
  EXPECT_TRUE(rows[0].resumable);
  // Its analysis has not run: no health score and no finding totals, in the
  // Summary as in History, where the row is told as the status bar tells it.
  EXPECT_FALSE(window.screen().told.analysis_done);
  EXPECT_FALSE(window.screen().shown_health());
  EXPECT_FALSE(window.screen().shown_finding_kinds());
  EXPECT_FALSE(rows[0].health_score) << int(*rows[0].health_score);
  ASSERT_TRUE(rows[0].told);
  EXPECT_EQ(rows[0].told->outcome, service::CrawlOutcome::stopped);
  EXPECT_EQ(screens::row_state_look(rows[0]).key, "history.state.stopped");
  EXPECT_EQ(rows[0].pages, window.root->progress().crawled);

  // Resume on the crawl screen runs the crawl to its end.
  const std::uint64_t before = window.root->progress().crawled;
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_state == CrawlState::finished; }, 120000));
  EXPECT_GT(window.root->progress().crawled, before);
  EXPECT_EQ(env.backend->list_crawls().at(0).state, CrawlState::finished);
  // Analysed at its end: the score is known again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.screen().shown_health().has_value(); }, 20000));
  EXPECT_TRUE(window.screen().told.analysis_done);
}

// A start that reached no page is told as failed in the notification too,
// not as a crawl that finished: a start URL that refuses the connection, and
// more start URLs than a handful, each answering with an error.
TEST(ServiceCrawlOutcome, AStartThatReachedNoPageIsNotNotifiedAsFinished) {
  english();
  quarnel::testing::FixtureServer broken;
  std::vector<std::string> erring;
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/e" + std::to_string(i);
    broken.serve(path, quarnel::testing::Response::html("<html><body>down</body></html>", 500));
    erring.push_back(broken.url(path));
  }
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"refused", {"http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/"}},
      {"five start URLs that answered 500", erring},
  };
  for (const auto& [name, urls] : cases) {
    SCOPED_TRACE(name);
    quarnel::testing::TempDir dir{"quarnel-outcome"};
    auto backend = testing::open_backend(dir / "data");
    core::CrawlConfig config;
    config.start_urls = urls;
    config.threads = 1;
    ASSERT_TRUE(backend->start_crawl(config));
    std::vector<service::finished::Crawl> ends;
    ASSERT_TRUE(testing::eventually([&] {
      for (FinishedJob& job : backend->take_finished_jobs()) {
        if (auto* crawl = std::get_if<service::finished::Crawl>(&job)) ends.push_back(*crawl);
      }
      return !ends.empty();
    }, 60s, 20ms));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].ok);
    EXPECT_EQ(backend->crawl_told().outcome, service::CrawlOutcome::failed);
    EXPECT_FALSE(backend->crawl_told().ok());
    backend->shutdown();
  }
}

// The detail's Properties read the link counts its Inlinks and Outlinks tabs
// show and the depth of the grid's row, while the crawl runs and after a
// stop, before the analysis at a crawl's end has given the pages their own
// link figures: the outlinks counted as each page is stored, the inlinks
// "–" as in the grid until the analysis has counted them.
TEST(ServiceCrawlOutcome, TheDetailsLinkCountsAndDepthAreThoseOfTheTabsAndTheGrid) {
  english();
  testing::BackendSite env{40, 34, 150};
  ASSERT_TRUE(env.backend->start_crawl(env.config(2)));
  ASSERT_TRUE(testing::eventually([&] { return env.backend->crawl_progress().crawled >= 5; }, 60s, 20ms));
  auto check = [&](const std::string& when) {
    GridQuery query;
    query.filter = "internal.html";
    const GridPage page = env.backend->query_urls(query, 0, 60);
    int with_inlinks = 0;
    for (const core::PageRecord& row : page.rows) {
      const std::optional<UrlDetailPanel> panel = env.backend->url_detail_panel(row.url);
      if (!panel) continue;
      std::map<std::string, std::string> properties;
      for (const screens::PropertyRow& property : screens::property_rows(*panel)) {
        properties[property.label] = property.value;
      }
      EXPECT_EQ(properties[translate("crawl.detail.crawl_depth").str()], row.depth ? std::to_string(*row.depth) : std::string("–")) << row.url << when;
      const std::string links = properties[translate("crawl.detail.links").str()];
      const auto figure = [&](store::LinkFigure kind) {
        const std::optional<std::uint64_t> n = screens::shown_link_figure(*panel, kind);
        return n ? ui::format_count(*n) : std::string("\u2013");
      };
      const std::string tabs = figure(store::LinkFigure::inlinks) + " / " + figure(store::LinkFigure::outlinks) + " ";
      EXPECT_TRUE(links.starts_with(tabs)) << links << " beside tabs of " << tabs << "for " << row.url << when;
      with_inlinks += panel->inlinks_total > 0;
    }
    EXPECT_GT(with_inlinks, 0) << when;
  };
  check(" while crawling");
  env.backend->stop_crawl();
  ASSERT_TRUE(testing::eventually([&] { return env.backend->crawl_state() == CrawlState::paused; }, 60s, 20ms));
  check(" after the stop");
  env.backend->shutdown();
}

// The crawl file's own count of its error pages: what every program tells
// as the crawl's errors.
std::uint64_t error_pages_on_file(const std::string& path) {
  auto file = store::CrawlFile::open_read_only(path);
  if (!file) {
    ADD_FAILURE() << file.error().message;
    return ~0ull;
  }
  auto errors = (*file)->error_page_count();
  (void)(*file)->close();
  if (!errors) {
    ADD_FAILURE() << errors.error().message;
    return ~0ull;
  }
  return *errors;
}

// What the window shows as the crawl's errors: the status bar's figure (its
// button, or its plain item while there is none) and the Summary's.
std::pair<std::string, std::string> shown_errors(const Window& window) {
  window.view().render();
  window.root->render();
  auto* button = window.find<QPushButton>("status-errors");
  auto* plain = window.find<QLabel>("status-errors-plain");
  std::string bar = "<none>";
  if (button && button->isVisibleTo(window.root)) bar = button->text().toStdString();
  else if (plain) bar = plain->text().toStdString();
  return {bar, screens::shown_count_text(window.screen().shown_error_count())};
}

std::pair<std::string, std::string> told_errors_text(std::uint64_t errors) {
  const TextArg args[] = {arg("n", ui::format_count(errors))};
  return {translate("app.status.errors", std::nullopt, args).str(), ui::format_count(errors)};
}

// The window's Errors, in the status bar and on the Summary, are the told
// errors (what the console, `crawls list` and MCP say of the crawl), in each
// state the window shows a crawl in: stopped, finished, opened again from its
// file, a start that reached no page. The site has pages robots.txt keeps
// out: told among the errors, though no error filter lists them.
TEST(ServiceCrawlOutcome, TheWindowsErrorsAreTheToldErrorsInEveryState) {
  english();
  testing::BackendSite env{30, 24, 150};
  Window window(env.backend);
  const auto expect_told = [&](const std::string& path) {
    const std::uint64_t errors = error_pages_on_file(path);
    EXPECT_EQ(env.backend->crawl_told().errors, errors);
    const auto wanted = told_errors_text(errors);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown_errors(window) == wanted; }, 20000))
        << shown_errors(window).first << " / " << shown_errors(window).second << " for " << errors;
  };
  const auto loaded_path = [&] {
    for (const StoredCrawlRow& row : env.backend->list_crawls()) {
      if (row.is_loaded) return row.path_text;
    }
    ADD_FAILURE() << "no crawl loaded";
    return std::string();
  };

  window.type_and_enter(env.server.url("/"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.root->progress().crawled >= 4; }, 60000));
  auto* stop = window.find<QPushButton>("stop");
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { window.view().render(); return stop->isEnabled(); }, 5000));
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_stopped && window.root->crawl_stopped(); }, 30000));
  {
    SCOPED_TRACE("stopped");
    expect_told(loaded_path());
  }
  auto* start = window.find<QPushButton>("start");
  ASSERT_NE(start, nullptr);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_state == CrawlState::finished; }, 120000));
  const std::string finished = loaded_path();
  {
    SCOPED_TRACE("finished");
    expect_told(finished);
  }
  ASSERT_TRUE(window.root->dispatch(Action::NewCrawl));
  ASSERT_TRUE(env.backend->open_crawl(finished));
  window.root->switch_screen(Screen::Crawl);
  {
    SCOPED_TRACE("opened again from its file");
    expect_told(finished);
  }
  window.type_and_enter("http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/");
  ASSERT_TRUE(QTest::qWaitFor([&] { return env.backend->crawl_told().outcome == service::CrawlOutcome::failed; },
                              60000));
  {
    SCOPED_TRACE("a start that reached no page");
    expect_told(loaded_path());
    EXPECT_EQ(env.backend->crawl_told().errors, 1u);
  }
}

// The three finding-kind counts the Summary shows.
std::array<std::string, 3> summary_counts(const Window& window) {
  std::array<std::string, 3> out;
  for (int k = 0; k < 3; ++k) {
    const std::string name = "summary-findings-" + std::to_string(k);
    auto* label = window.find<QLabel>(name.c_str());
    out[static_cast<std::size_t>(k)] = label ? label->text().toStdString() : "<none>";
  }
  return out;
}

std::array<std::string, 3> expected_counts(const IssueList& list) {
  std::array<std::uint64_t, 3> kinds{};
  for (const IssueRow& issue : list.issues) kinds[std::min<std::uint8_t>(issue.kind, 2)] += 1;
  const char* keys[] = {"crawl.findings.issue", "crawl.findings.warning", "crawl.findings.opportunity"};
  std::array<std::string, 3> out;
  for (std::size_t k = 0; k < 3; ++k) {
    const TextArg args[] = {arg("n", ui::format_count(kinds[k]))};
    out[k] = translate_plural(keys[k], kinds[k], args).str();
  }
  return out;
}

TEST(ServiceCrawlOutcome, TheSummaryAndTheStatusBarCountTheCrawlOnShow) {
  english();
  testing::BackendSite env{24};
  Window window(env.backend);
  window.type_and_enter(env.server.url("/"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen().crawl_state == CrawlState::finished; }, 120000));
  const IssueList findings = env.backend->list_issues();
  ASSERT_FALSE(findings.issues.empty());
  auto settled = [&](const std::array<std::string, 3>& wanted) {
    return QTest::qWaitFor([&] { window.view().render(); return summary_counts(window) == wanted; }, 20000);
  };
  EXPECT_TRUE(settled(expected_counts(findings))) << summary_counts(window)[0] << " / " << summary_counts(window)[1];

  // New crawl: nothing of the last crawl stays.
  ASSERT_TRUE(window.root->dispatch(Action::NewCrawl));
  EXPECT_TRUE(settled(expected_counts(IssueList{}))) << summary_counts(window)[0];

  // Opened again from History: the status bar counts the crawl's error pages.
  const std::vector<StoredCrawlRow> rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(env.backend->open_crawl(rows[0].path_text));
  window.root->switch_screen(Screen::Crawl);
  const std::uint64_t errors = error_pages_on_file(rows[0].path_text);
  ASSERT_GT(errors, 0u);
  const TextArg args[] = {arg("n", ui::format_count(errors))};
  const QString wanted = QString::fromStdString(translate("app.status.errors", std::nullopt, args).str());
  auto* button = window.find<QPushButton>("status-errors");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { window.root->render(); return button->isVisible() && button->text() == wanted; },
                              20000))
      << button->text().toStdString() << " for " << wanted.toStdString();
  EXPECT_TRUE(settled(expected_counts(env.backend->list_issues())));
}

// The right panel's slow reads of a large crawl (its findings and health,
// which the end's analysis keeps busy for a while) take their time here.
class SlowPanelReads : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  IssueList list_issues() override {
    std::this_thread::sleep_for(400ms);
    return ForwardingBackend::list_issues();
  }
  std::optional<CrawlHealth> crawl_overview() override {
    std::this_thread::sleep_for(400ms);
    return ForwardingBackend::crawl_overview();
  }
};

// From the finished event on, the Summary's URL and error counts and the
// status bar's error count are the grid's: pending until the counts read
// after the end arrive, never the counts read before it, also with slow
// reads beside them and a log imported while the crawl ran.
TEST(ServiceCrawlOutcome, FromTheFinishedEventOnTheSummaryCountsAreTheGrids) {
  english();
  testing::BackendSite env{40, 36, 120};
  auto backend = std::make_shared<SlowPanelReads>(env.backend);
  Window window(backend);
  screens::CrawlScreen& screen = window.screen();
  window.type_and_enter(env.server.url("/"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.root->progress().crawled >= 4; }, 60000));
  std::string log;
  for (const std::string& page : env.site.pages) {
    log += "66.249.66.1 - - [10/Oct/2024:13:55:36 +0000] \"GET " + page +
           " HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  }
  const fs::path access = env.dir.write("access.log", log);
  screens::set_log_paths(screen, {access.string()});
  screens::run_log_import(screen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.log_import.running; }, 60000));
  ASSERT_TRUE(screen.log_import.summary) << screen.log_import.error.value_or("");
  ASSERT_EQ(screen.crawl_state, CrawlState::running) << "the import ended after the crawl";

  // Every figure shown once the crawl has finished.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;
  auto* status_errors = window.find<QPushButton>("status-errors");
  ASSERT_NE(status_errors, nullptr);
  QObject::connect(&screen, &screens::CrawlScreen::changed, window.root, [&] {
    if (screen.crawl_state != CrawlState::finished || screen.counts_pending) return;
    shown.emplace_back(screen.shown_count("internal.all").value_or(~0ull), screen.shown_error_count().value_or(~0ull));
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.crawl_state == CrawlState::finished; }, 120000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !screen.refreshing && !screen.refresh_pending && !screen.pages_table()->loading(); }, 30000));
  QTest::qWait(200);
  const std::uint64_t urls = env.backend->count_urls(GridQuery{"internal.all", "", std::nullopt});
  // The told errors of the crawl: its file's own count.
  std::uint64_t errors = 0;
  for (const StoredCrawlRow& row : env.backend->list_crawls()) {
    if (row.is_loaded) errors = error_pages_on_file(row.path_text);
  }
  ASSERT_GT(errors, 0u) << "the site has error pages";
  EXPECT_EQ(screen.pages_table()->total_rows(), urls) << "the grid shows the internal URLs";
  ASSERT_FALSE(shown.empty());
  for (const auto& [shown_urls, shown_errors] : shown) {
    EXPECT_EQ(shown_urls, urls) << "the Summary showed the URLs read before the end";
    EXPECT_EQ(shown_errors, errors) << "the Summary showed the errors read before the end";
  }
  // On screen.
  window.view().render();
  window.root->render();
  const TextArg args[] = {arg("n", ui::format_count(errors))};
  EXPECT_EQ(status_errors->text().toStdString(), translate("app.status.errors", std::nullopt, args).str());
}

}  // namespace
}  // namespace quarnel::app
