#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <future>
#include <limits>
#include <set>
#include <thread>

#include "core/async/thread_start.h"
#include "crawler/url_list.h"
#include "export/export_helpers.h"
#include "service/crawls/crawl_naming.h"
#include "service/crawls/crawl_site_fixture.h"
#include "service/data_dir/data_dir.h"
#include "service/exports/export_operations.h"
#include "service/imports/import_file.h"
#include "service/service.h"
#include "store/crawl_list.h"
#include "store/file_identity.h"
#include "store/run_lock.h"
#include "store/sqlite/sqlite.h"
#include "testing/compression.h"
#include "testing/eventually.h"
#include "testing/free_port.h"
#include "testing/program_run.h"

namespace quarnel::service {
namespace {

// The rounds of sorting that keep a crawl-end hook busy for seconds: the
// interpreter runs many times slower under ThreadSanitizer, and the hook
// must still end within its time limit there.
#if defined(__SANITIZE_THREAD__)
constexpr int kSortRounds = 600;
#else
constexpr int kSortRounds = 3000;
#endif

using testing::SiteService;
using testing::stored_pages;

std::vector<CrawlState> crawl_states_of(ServiceEventReceiver& events) {
  std::vector<CrawlState> states;
  for (auto e = events.try_receive(); e.status != decltype(e.status)::empty; e = events.try_receive()) {
    if (!e.value) continue;
    if (const auto* crawl = std::get_if<event::Crawl>(&*e.value)) {
      if (const auto* changed = std::get_if<crawler::event::StateChanged>(&crawl->event)) states.push_back(changed->state);
    }
  }
  return states;
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}


// A crawl file of another site, made outside the crawls folder, to be put in
// the place of a crawl's file.
std::filesystem::path restored_crawl(const std::filesystem::path& path) {
  core::CrawlConfig other;
  other.start_urls = {"https://restored.example/"};
  auto made = store::CrawlFile::create(path, other);
  if (!made || !(*made)->close()) throw std::runtime_error("not made");
  return path;
}

TEST(CrawlNaming, Slugs) {
  struct Case {
    std::string name, slug;
  };
  const Case cases[] = {
      {"  Shop Relaunch: Q3 (DE) ", "Shop-Relaunch--Q3--DE"},
      {"m\xc3\xbcller & s\xc3\xb6hne", "m\xc3\xbcller---s\xc3\xb6hne"},
      {"ショップ 12月 テスト", "ショップ-12月-テスト"},
      {"\xe2\x80\x8fshop\xe2\x80\xae\xf0\x9f\x9b\x92", "shop"},  // direction marks and an emoji
      // 80 characters, and at most 200 bytes: 66 three-byte letters.
      {std::string(30, 'a') + "\xe3\x83\x86", std::string(30, 'a') + "\xe3\x83\x86"},
      {repeated("\xe3\x83\x86", 90), repeated("\xe3\x83\x86", 66)},
      // A letter and its combining marks stay together at either cut: a
      // "q" with two marks (no precomposed form) across the 80th character,
      // a Devanagari letter and its vowel sign across the 200th byte.
      {std::string(79, 'a') + "q\xcc\xa3\xcc\x82" + "b", std::string(79, 'a')},
      {repeated("\xe0\xa4\x95", 65) + "\xe0\xa4\x95\xe0\xa4\xbf", repeated("\xe0\xa4\x95", 65)},
      {".hidden-", "hidden"},
      {"__init__", "__init__"},
      {std::string(100, 'a') + "-x", std::string(80, 'a')},
      // A name cut to its length ends as a whole one does: on no "-" or ".".
      {std::string(79, 'a') + "-bc", std::string(79, 'a')},
      {std::string(77, 'a') + "-. x", std::string(77, 'a')},
      {repeated("\xe3\x83\x86", 66) + "-\xe3\x83\x86", repeated("\xe3\x83\x86", 66)},
      {"...", ""},
      {"127.0.0.1", "127.0.0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify_crawl_name(c.name), c.slug) << c.name;
  EXPECT_EQ(crawl_slug(std::string("..."), {"https://Shop.Test:8080/a"}), "shop.test");
  EXPECT_EQ(crawl_slug(std::nullopt, {"shop.test/a"}), "crawl");
  EXPECT_EQ(crawl_stamp(*core::parse_rfc3339("2025-03-07T14:05:09.75Z")), "20250307-140509");
}

TEST(CrawlRuns, StartRunsToTheEndAndEveryQueryAnswers) {
  SiteService s;
  auto events = s.service.subscribe();
  auto id = s.run(s.service.start_crawl(s.config(), std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(*id, "20250307-140509-127.0.0.1");
  auto settled = s.run(s.service.wait_for_crawl(*id));
  ASSERT_TRUE(settled);
  EXPECT_EQ(*settled, CrawlState::finished);

  auto status = s.run(s.service.crawl_status(*id));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, CrawlState::finished);
  EXPECT_FALSE(status->resumable || status->interrupted);
  EXPECT_GE(status->progress.crawled, s.site.pages.size());
  const std::filesystem::path file = s.service.crawls_dir() / (*id + ".quarnel");
  EXPECT_EQ(status->file, std::filesystem::canonical(file));
  EXPECT_EQ(s.service.settings().recent_crawls.front(), std::filesystem::canonical(file).string());

  // The crawl file and its side files, the plug-ins' store among them, are
  // private to their owner; so is the plug-in registry.
  for (const std::string& path : {file.string(), file.string() + "-wal", file.string() + "-plugins.db",
                                 file.string() + "-plugins.db-wal",
                                 (s.service.data_dir() / "plugin-state" / "plugins.json").string()}) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
      EXPECT_FALSE(path.ends_with("-plugins.db")) << path << " was not created";
      continue;
    }
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }

  // The health score was stored when the run finished.
  for (int i = 0; i < 200; ++i) {
    auto crawl = s.service.get_crawl(*id);
    if ((*crawl)->file->health_score().value()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto overview = s.run(s.service.crawl_overview(*id));
  ASSERT_TRUE(overview) << overview.error().message;
  EXPECT_GE(overview->html_pages, s.site.pages.size());
  auto stored = (*s.service.get_crawl(*id))->file->health_score();
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->score, overview->score);

  auto filters = s.run(s.service.list_filters(*id));
  ASSERT_TRUE(filters);
  ASSERT_GE(filters->size(), 30u);
  EXPECT_EQ((*filters)[0].tab, "internal");
  EXPECT_EQ((*filters)[0].label, "Internal");

  UrlQuery html;
  html.filter = "internal.html";
  html.limit = 0;
  auto one = s.run(s.service.query_urls(*id, html));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->rows.size(), 1u);
  EXPECT_EQ(one->limit, 1u);
  EXPECT_EQ(one->total, overview->html_pages);
  html.limit = 50000;
  EXPECT_EQ(s.run(s.service.query_urls(*id, html))->limit, 10000u);
  UrlQuery logs;
  logs.tab = core::Tab::logs;
  logs.filter = "";
  EXPECT_THAT(s.run(s.service.query_urls(*id, logs)).error().message,
              ::testing::StartsWith("the logs tab is the Bot hits table of the log import"));

  const std::string home = s.server.url("/");
  auto details = s.run(s.service.get_url_details(*id, home));
  ASSERT_TRUE(details) << details.error().message;
  EXPECT_EQ(details->page.url, home);
  EXPECT_TRUE(details->row);
  EXPECT_GT(details->outlinks.total, 0u);
  EXPECT_LE(details->outlinks.rows.size(), 200u);
  auto missing = s.run(s.service.get_url_details(*id, s.server.url("/nope")));
  EXPECT_EQ(missing.error().message, s.server.url("/nope") + " is not in this crawl");
  auto outlinks = s.run(s.service.get_outlinks(*id, home, 0, 0));
  ASSERT_TRUE(outlinks);
  EXPECT_EQ(outlinks->limit, 1u);
  EXPECT_LE(outlinks->rows.size(), 1u);
  EXPECT_TRUE(s.run(s.service.findings_of_url(*id, home)));
  auto tree = s.run(s.service.directory_tree(*id));
  ASSERT_TRUE(tree);
  ASSERT_FALSE(tree->empty());
  EXPECT_EQ((*tree)[0].path, home);
  EXPECT_EQ((*tree)[0].depth, 0u);
  auto histogram = s.run(s.service.response_time_histogram(*id));
  ASSERT_TRUE(histogram);
  EXPECT_EQ(histogram->size(), 12u);
  EXPECT_FALSE(histogram->back().upper);
  auto issues = s.run(s.service.list_issues(*id, true));
  ASSERT_TRUE(issues);
  EXPECT_EQ(issues->html_pages, overview->html_pages);
  auto grams = s.run(s.service.ngrams(*id, {}, analysis::NgramOptions{}));
  ASSERT_TRUE(grams);
  // The smallest n above the largest counts phrases of the smallest n.
  analysis::NgramOptions reversed;
  reversed.min_n = 2;
  reversed.max_n = 1;
  analysis::NgramOptions pairs = reversed;
  pairs.max_n = 2;
  auto raised = s.run(s.service.ngrams(*id, {}, reversed));
  ASSERT_TRUE(raised) << raised.error().message;
  EXPECT_FALSE(raised->empty());
  EXPECT_EQ(*raised, *s.run(s.service.ngrams(*id, {}, pairs)));
  auto same = s.run(s.service.compare_crawls(*id, *id));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->counts.size(), 12u);
  EXPECT_TRUE(same->new_urls.empty() && same->changed.empty());

  auto list = s.run(s.service.list_crawls());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().crawl_id, *id);
  EXPECT_TRUE(list->front().open);

  // The service channel carries the run's state changes only.
  const auto states = crawl_states_of(events);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), CrawlState::running);
  EXPECT_EQ(states.back(), CrawlState::finished);

  // Pages of the site are stored once each.
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed) << closed.error().message;
  auto pages = stored_pages(*closed, s.server.base_url());
  for (const auto& path : s.site.pages) EXPECT_EQ(pages.count(path), 1u) << path;
}

// When the crawl-end pass's shared read of the pages cannot start its
// thread, the hooks that walk the pages fail with the reason, the others
// run, and the crawl ends: no seat waits for a read that never comes.
// Persistent cookies are a file of the data directory: each data directory
// keeps its own sessions, and nothing lands in the per-user folder.
TEST(CrawlRuns, PersistentCookiesAreKeptInTheDataDirectory) {
  quarnel::testing::TempDir home("quarnel-home");
  testing::ScopedEnv home_env("HOME", home.path().string());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  SiteService s(3);
  s.server.serve("/", quarnel::testing::Response::html("<a href=\"/page-1.html\">1</a>")
                          .header("Set-Cookie", "visit=1; Max-Age=3600"));
  core::CrawlConfig config = s.config(1);
  config.cookies = core::CookieMode::persistent;
  auto id = s.run(s.service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
  // The jar is written when the run lets its fetcher go: at the latest when
  // the crawl closes.
  ASSERT_TRUE(s.run(s.service.close_crawl(*id)));
  ASSERT_TRUE(quarnel::testing::eventually([&] { return std::filesystem::exists(s.dir / "data" / "cookies.json"); }));
  EXPECT_THAT(testing::slurp(s.dir / "data" / "cookies.json"), ::testing::HasSubstr("visit=1"));
  EXPECT_FALSE(std::filesystem::exists(home / ".config" / "Quarnel"));
}

// A front end that hears the run has ended may end its program at once (a
// console crawl does): by then the run's cookies are in the jar, whatever
// still holds its fetcher, and no temporary file is left beside it.
TEST(CrawlRuns, TheJarHoldsARunsCookiesOnceItsEndIsTold) {
  SiteService s(3);
  s.server.serve("/", quarnel::testing::Response::html("<a href=\"/page-1.html\">1</a>")
                          .header("Set-Cookie", "visit=1; Max-Age=3600"));
  core::CrawlConfig config = s.config(1);
  config.cookies = core::CookieMode::persistent;
  auto id = s.run(s.service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(s.run(s.service.wait_for_crawl(*id)).value(), CrawlState::finished);
  EXPECT_THAT(testing::slurp(s.dir / "data" / "cookies.json"), ::testing::HasSubstr("visit=1"));
  for (const auto& entry : std::filesystem::directory_iterator(s.dir / "data")) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

TEST(CrawlRuns, ACrawlEndPassWhoseSharedReadCannotStartEndsWithItsWalksFailed) {
  const SiteService::PluginFiles plugins = {
      {"walker.rhai", "//! id = \"walker\"\n//! name = \"Walker\"\n"
                      "fn on_crawl_complete(ctx) { let n = 0; ctx.site.each_page(|p| { n += 1; }); [] }\n"},
      {"still.rhai", "//! id = \"still\"\n//! name = \"Still\"\nfn on_crawl_complete(ctx) { [] }\n"}};
  SiteService s(8, 0, 0, plugins);
  core::async::FailedThreadStarts failing("the shared page read");
  auto id = s.run(s.service.start_crawl(s.config(), std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  // Ends, whatever it ends in; a wait that never ends fails here.
  ASSERT_TRUE(quarnel::testing::eventually([&] {
    const auto status = s.run(s.service.crawl_status(*id));
    return status && status->state != CrawlState::running && status->state != CrawlState::analysing;
  }, std::chrono::seconds(120), std::chrono::milliseconds(20)));
  EXPECT_EQ(s.run(s.service.crawl_status(*id))->state, CrawlState::finished);
  EXPECT_GE(failing.failed(), 1u);
  std::map<std::string, plugins::PluginStats> stats;
  for (const plugins::PluginInfo& info : s.service.list_plugins()) stats[info.id] = info.stats;
  ASSERT_TRUE(stats.count("walker") && stats.count("still"));
  EXPECT_EQ(stats["walker"].errors, 1u);
  EXPECT_NE(stats["walker"].last_error.value_or("").find(
                "could not start a thread for the shared page read: Resource temporarily unavailable"),
            std::string::npos)
      << stats["walker"].last_error.value_or("");
  EXPECT_EQ(stats["still"].errors, 0u);
  EXPECT_EQ(stats["still"].calls, 1u);
}

// A stop while the after-crawl steps run (a crawl-end hook that takes a
// while) ends them at once: the crawl reads as one whose analysis did not
// finish, here and after a reopening, none of the hook's findings are
// written, and a resume runs the analysis again, the hook to its end.
TEST(CrawlRuns, AStopDuringTheAnalysisEndsItAndAResumeRunsItAgain) {
  const SiteService::PluginFiles plugins = {
      {"slow.rhai", R"(//! id = "slow"
//! name = "Slow"
fn on_crawl_complete(ctx) {
  let url = ctx.site.urls(1)[0];
  let a = [];
  for i in 0..50000 { a.push((i * 7919) % 50021); }
  for round in 0..)" + std::to_string(kSortRounds) + R"( { a.reverse(); a.sort(); }
  [#{ id: "done", kind: "notice", description: "Ran to its end.", url: url }]
}
)"}};
  SiteService s(8, 0, 0, plugins);
  auto id = s.run(s.service.start_crawl(s.config(), std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  auto events = s.service.subscribe_crawl_events(*id);
  ASSERT_TRUE(events);
  // Stopped once the crawl-end hook is under way.
  ASSERT_TRUE(quarnel::testing::eventually([&] {
    for (auto e = events->try_receive(); e.status != decltype(e.status)::empty; e = events->try_receive()) {
      const auto* p = e.value ? std::get_if<crawler::event::AnalysisProgress>(&*e.value) : nullptr;
      if (p && p->phase == "plugins") return true;
    }
    return false;
  }, std::chrono::seconds(60), std::chrono::milliseconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::failed);
  auto hook_stats = [&] {
    for (const plugins::PluginInfo& info : s.service.list_plugins()) {
      if (info.id == "slow") return info.stats;
    }
    ADD_FAILURE() << "no plug-in slow";
    return plugins::PluginStats{};
  };
  // Cut off, not run to its end, and not charged to its plug-in.
  EXPECT_EQ(hook_stats().calls, 0u);
  EXPECT_EQ(hook_stats().errors, 0u);
  auto findings_of_the_hook = [&] {
    auto issues = s.run(s.service.issue_counts(*id));
    EXPECT_TRUE(issues);
    std::uint64_t n = 0;
    for (const auto& issue : issues->issues) n += issue.id == "plugin.slow.done" ? issue.urls : 0;
    return n;
  };
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "reopened" : "open");
    auto status = s.run(s.service.crawl_status(*id));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, CrawlState::failed);
    EXPECT_TRUE(status->interrupted);
    EXPECT_TRUE(status->needs_analysis);
    EXPECT_FALSE(status->error) << *status->error;
    EXPECT_EQ(findings_of_the_hook(), 0u);
    if (!reopened) {
      auto closed = s.run(s.service.close_crawl(*id));
      ASSERT_TRUE(closed) << closed.error().message;
      auto again = s.run(s.service.open_crawl(*closed));
      ASSERT_TRUE(again) << again.error().message;
      id = again;
    }
  }
  ASSERT_TRUE(s.run(s.service.resume_crawl(*id)));
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  EXPECT_FALSE(s.run(s.service.crawl_status(*id))->needs_analysis);
  EXPECT_EQ(findings_of_the_hook(), 1u);
  EXPECT_EQ(hook_stats().calls, 1u);
  EXPECT_EQ(hook_stats().errors, 0u);
}

TEST(CrawlRuns, StartRefusals) {
  SiteService s;
  core::CrawlConfig blank;
  blank.start_urls = {"  ", ""};
  EXPECT_EQ(s.run(s.service.start_crawl(blank, std::nullopt, std::nullopt)).error().message,
            "at least one start URL is required");
  // A start URL is read as typed in either mode, however the configuration came.
  for (core::CrawlMode mode : {core::CrawlMode::site, core::CrawlMode::list}) {
    core::CrawlConfig typed = s.config();
    typed.mode = mode;
    typed.start_urls = {"http:127.0.0.1:9/x"};
    auto refused = s.run(s.service.start_crawl(typed, std::nullopt, std::nullopt));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "'http:127.0.0.1:9/x' is not an http(s) URL");
  }
  s.dir.write("empty.txt", "# nothing here\n");
  EXPECT_EQ(s.run(s.service.start_crawl(s.config(), std::nullopt, s.dir / "empty.txt")).error().message,
            "the list file contains no URLs");
  core::CrawlConfig masked = s.config();
  masked.auth = core::AuthConfig{core::AuthConfig::Http{"editor", "********"}};
  EXPECT_EQ(s.run(s.service.start_crawl(masked, std::nullopt, std::nullopt)).error().message,
            "the configuration holds masked secrets (********): give the real password, cookie or header values");
  // The speed limits, as every entry point shows them; no crawl file is made.
  struct Limit {
    std::uint64_t threads;
    std::optional<double> max_rps;
    std::string message;
    std::optional<std::uint64_t> max_urls = std::nullopt;
  } limits[] = {
      {100000, std::nullopt, "threads must be at most 512 (got 100000)"},
      {0, std::nullopt, "threads must be at least 1"},
      {4, 0.0, "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
      {4, -2.5, "max_rps must be more than 0 and at most 1000000000 (got -2.5); leave it out for no cap"},
      {4, std::numeric_limits<double>::infinity(),
       "max_rps must be more than 0 and at most 1000000000 (got inf); leave it out for no cap"},
      // A limit of no URL is neither a crawl of nothing nor one without a limit.
      {4, std::nullopt, "max_urls must be at least 1 (got 0): a crawl limited to 0 URLs fetches nothing", 0},
  };
  for (const Limit& limit : limits) {
    core::CrawlConfig fast = s.config();
    fast.threads = limit.threads;
    fast.max_rps = limit.max_rps;
    fast.max_urls = limit.max_urls;
    auto refused = s.run(s.service.start_crawl(fast, std::nullopt, std::nullopt));
    ASSERT_FALSE(refused) << limit.message;
    EXPECT_EQ(refused.error().message, limit.message);
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
  }
  EXPECT_TRUE(s.service.open_crawl_ids().empty());
  core::CrawlConfig js = s.config();
  js.render = core::RenderMode::java_script;
  auto no_browser = s.run(s.service.start_crawl(js, std::string("js"), std::nullopt));
  ASSERT_FALSE(no_browser);
  EXPECT_EQ(no_browser.error().kind, ServiceErrorKind::Render);
  // The crawl is open, with the failure as its error, and no engine runs.
  auto ids = s.service.open_crawl_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], "20250307-140509-js");
  auto status = s.run(s.service.crawl_status(ids[0]));
  EXPECT_EQ(status->error, kNoRenderingMessage);
  EXPECT_EQ(status->state, CrawlState::idle);
  std::lock_guard lock((*s.service.get_crawl(ids[0]))->renderer_mutex);
  EXPECT_FALSE((*s.service.get_crawl(ids[0]))->renderer);
}

// A start URL whose host refuses the connection is unreachable, though it
// is its robots.txt that could not be asked first: its record, its findings
// and the crawl's reason say so, never "Blocked by robots.txt". A robots.txt
// that answered with a server error keeps the site out, and its record and
// the reason say that it was that answer, not its rules: the URL is
// unreachable, not disallowed.
TEST(CrawlRuns, TheStartURLSaysWhatItsRobotsTxtAnswered) {
  SiteService s(2, 0, 0);
  quarnel::testing::FixtureServer busy;
  busy.serve("/robots.txt", quarnel::testing::Response::text(503, "busy"));
  busy.serve("/", quarnel::testing::Response::html("<html><head><title>Shop</title></head><body>s</body></html>"));
  const std::string closed = "127.0.0.1:" + std::to_string(quarnel::testing::free_port());
  const struct {
    const char* name;
    std::string url;
    std::string reason;
    bool blocked;
    core::FetchErrorKind error;
    std::string finding;
    std::string not_finding;
    std::string message;
  } cases[] = {
      {"a host that refuses", "http://" + closed + "/", "the crawl reached no page: Connection refused by " + closed,
       false, core::FetchErrorKind::connection_refused, "response_codes.no_response",
       "response_codes.blocked_by_robots", ""},
      {"robots.txt that answered 503", busy.url("/"),
       "the crawl reached no page: robots.txt of " + busy.host() +
           " answered with status 503: its rules are unknown, so nothing of the site is crawled.",
       false, core::FetchErrorKind::other, "response_codes.no_response", "response_codes.blocked_by_robots",
       "robots.txt answered 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::CrawlConfig config;
    config.start_urls = {c.url};
    config.threads = 1;
    config.retries_5xx = 0;
    auto id = s.run(s.service.start_crawl(config, std::nullopt, std::nullopt));
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
    auto status = s.run(s.service.crawl_status(*id));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->told.outcome, CrawlOutcome::failed);
    EXPECT_THAT(status->told.reason.value_or(""), ::testing::StartsWith(c.reason));
    auto details = s.run(s.service.get_url_details(*id, c.url));
    ASSERT_TRUE(details) << details.error().message;
    EXPECT_EQ(details->page.blocked_by_robots, c.blocked);
    ASSERT_TRUE(details->page.fetch.error);
    EXPECT_EQ(details->page.fetch.error->first, c.error) << details->page.fetch.error->second;
    if (!c.message.empty()) {
      EXPECT_EQ(details->page.fetch.error->second, c.message);
    }
    // What the exports show of it: unreachable, saying what happened.
    EXPECT_EQ(details->page.indexability_reason, std::optional<std::string>("Unreachable"));
    EXPECT_EQ(exporting::row_status_text(details->page), c.blocked ? "Blocked by robots.txt"
                                                         : c.message.empty() ? "Connection Refused"
                                                                             : c.message);
    std::set<std::string> findings;
    for (const store::Finding& finding : details->findings) findings.insert(finding.issue_id);
    EXPECT_TRUE(findings.count(c.finding)) << c.finding;
    EXPECT_FALSE(findings.count(c.not_finding)) << c.not_finding;
    // A start that reached no page is no complete crawl to resume.
    auto resumed = s.run(s.service.resume_crawl(*id));
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().message, "nothing to resume: " + status->told.reason.value_or("<none>"));
  }
  EXPECT_TRUE(busy.requests_for("/").empty()) << "fetched though robots.txt kept the site out";
}

// Remote callers run a bounded number of crawls at once; the refusal names
// the cap, and the local user is not held to it.
TEST(CrawlRuns, RemoteCallersRunAtMostTheCapAtOnce) {
  SiteService s;
  auto held = quarnel::testing::Response::html("<html><body>held</body></html>");
  held.header_delay = std::chrono::seconds(60);
  s.server.serve("/held", held);
  core::CrawlConfig config = s.config(1);
  config.start_urls = {s.server.url("/held")};
  config.crawl_sitemaps = false;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kMaxRemoteCrawls; ++i) {
    auto id = s.run(s.service.start_crawl(config, "c" + std::to_string(i), std::nullopt, Caller::remote));
    ASSERT_TRUE(id) << id.error().message;
    ids.push_back(*id);
  }
  auto refused = s.run(s.service.start_crawl(config, std::string("over"), std::nullopt, Caller::remote));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(refused.error().message,
            "too many crawls at once: at most 8 may run, be paused or be analysed together; wait for one to finish "
            "or stop one with stop_crawl");
  auto local = s.run(s.service.start_crawl(config, std::string("mine"), std::nullopt));
  ASSERT_TRUE(local) << local.error().message;
  ids.push_back(*local);
  for (const auto& id : ids) (void)s.run(s.service.stop_crawl(id));
  for (const auto& id : ids) (void)s.run(s.service.wait_for_crawl(id));
  // Once they ended, a remote caller may start again.
  auto again = s.run(s.service.start_crawl(s.config(), std::string("again"), std::nullopt, Caller::remote));
  EXPECT_TRUE(again) << again.error().message;
  if (again) (void)s.run(s.service.wait_for_crawl(*again));
}

TEST(CrawlRuns, ARemoteCallersListFileStaysInTheImportFolder) {
  namespace fs = std::filesystem;
  SiteService s;
  const std::string list = s.server.url("/") + "\n";
  const fs::path inside = s.dir.write("in/list.txt", list);
  const fs::path outside = s.dir.write("secret/list.txt", list);
  auto remote = [&](const fs::path& path) {
    return s.run(s.service.start_crawl(s.config(), std::nullopt, path, Caller::remote));
  };
  // Without an import folder nothing is read on someone else's behalf.
  auto unset = remote(inside);
  ASSERT_FALSE(unset);
  EXPECT_TRUE(unset.error().message.starts_with("list_file: files are read only from the import folder"))
      << unset.error().message;

  ASSERT_TRUE(s.service.modify_settings([&](Settings& set) { set.mcp.import_dir = (s.dir / "in").string(); }));
  fs::create_symlink(outside, s.dir / "in/link.txt");
  fs::create_directories(s.dir / "in/folder");
  std::filesystem::resize_file(s.dir.write("in/huge.txt", ""), core::fs::kMaxReadFileBytes + 1);  // sparse
  struct Case {
    fs::path path;
    std::string text;
  };
  const std::vector<Case> refused = {
      {s.dir / "in/link.txt", "is outside the allowed import folder"},
      {s.dir / "in/../secret/list.txt", "is outside the allowed import folder"},
      {outside, "is outside the allowed import folder"},
      {s.dir / "in/folder", "does not exist"},
      {s.dir / "in/huge.txt", "the import accepts at most 256 MB"},
  };
  for (const Case& c : refused) {
    auto result = remote(c.path);
    ASSERT_FALSE(result) << c.path;
    EXPECT_NE(result.error().message.find(c.text), std::string::npos) << c.path << ": " << result.error().message;
  }
  EXPECT_TRUE(s.service.open_crawl_ids().empty());

  auto started = remote(inside);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_TRUE(s.run(s.service.wait_for_crawl(*started)));
  // The local user's list is read wherever it is.
  auto own = s.run(s.service.start_crawl(s.config(), std::string("own"), outside));
  ASSERT_TRUE(own) << own.error().message;
  EXPECT_TRUE(s.run(s.service.wait_for_crawl(*own)));
}

// The window's list screen (load_url_list) and a start with a list file
// (`crawl --list`, MCP list_file) read a list file one way: the same URLs,
// the same refusals.
TEST(CrawlRuns, AListFileReadsOneWayOnEveryPath) {
  SiteService s;
  const std::string p1 = s.server.url("/p1.html");
  const std::string list = "example.com/a\n<" + s.server.url("/p2.html") + ">\n" + p1 + "\n" +
                           s.server.url("/has space") + "\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"list.txt", list},
      {"packed.txt", quarnel::testing::gzip_compress(list)},
      {"index.xml", "<sitemapindex><sitemap><loc>" + p1 + "</loc></sitemap></sitemapindex>"},
      {"latin1.txt", p1 + "\n" + s.server.url("/caf\xE9.html") + "\n"},
  };
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path path = s.dir.write("lists/" + name, bytes);
    auto loaded = s.run(s.service.load_url_list(path));
    auto read = crawler::read_url_list(path.string());
    ASSERT_EQ(loaded.ok(), read.ok()) << name;
    if (read) {
      EXPECT_EQ(*loaded, *read) << name;
    } else {
      EXPECT_EQ(loaded.error(), ServiceError::from_core(read.error())) << name;
    }
  }
  EXPECT_EQ(*s.run(s.service.load_url_list(s.dir / "lists/list.txt")),
            (std::vector<std::string>{p1, s.server.url("/has space")}));
  EXPECT_EQ(*s.run(s.service.load_url_list(s.dir / "lists/packed.txt")),
            (std::vector<std::string>{p1, s.server.url("/has space")}));
}

TEST(CrawlRuns, TwoStartsInOneSecondGetTheSuffix) {
  SiteService s(5, 0);
  auto a = s.run(s.service.start_crawl(s.config(), std::string("twin"), std::nullopt));
  auto b = s.run(s.service.start_crawl(s.config(), std::string("twin"), std::nullopt));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, "20250307-140509-twin");
  EXPECT_EQ(*b, "20250307-140509-twin-2");
  EXPECT_TRUE(s.run(s.service.wait_for_crawl(*a)));
  EXPECT_TRUE(s.run(s.service.wait_for_crawl(*b)));
}

TEST(CrawlRuns, StartsOfOneSiteInTheSameSecondEachTakeTheNextFreeName) {
  SiteService s(5, 0);
  constexpr int kStarts = 6;
  std::vector<ServiceResult<std::string>> ids(kStarts, core::fail(ServiceError::internal("not started")));
  {
    std::vector<std::jthread> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.emplace_back([&, i] { ids[i] = s.run(s.service.start_crawl(s.config(), std::string("twin"), std::nullopt)); });
    }
  }
  std::set<std::string> names;
  for (const auto& id : ids) {
    ASSERT_TRUE(id) << id.error().message;
    names.insert(*id);
    EXPECT_TRUE(s.run(s.service.wait_for_crawl(*id)));
  }
  std::set<std::string> expected = {"20250307-140509-twin"};
  for (int n = 2; n <= kStarts; ++n) expected.insert("20250307-140509-twin-" + std::to_string(n));
  EXPECT_EQ(names, expected);
}

TEST(CrawlRuns, PauseResumeStopAndResumeOverTheFrontier) {
  SiteService s(60, 120);
  core::CrawlConfig config = s.config(1);
  auto id = s.run(s.service.start_crawl(config, std::string("control"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  auto again = s.run(s.service.run_crawl(*s.service.get_crawl(*id), false));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "crawl '" + *id + "' is already running");
  auto analyse = [&] {
    auto analysed = s.run(s.service.run_analysis(*id));
    EXPECT_FALSE(analysed);
    return analysed ? std::string("analysed") : analysed.error().message;
  };
  EXPECT_EQ(analyse(), "crawl '" + *id + "' is running");
  EXPECT_EQ(s.run(s.service.crawl_status(*id))->state, CrawlState::running);
  ASSERT_TRUE(s.run(s.service.pause_crawl(*id)));
  EXPECT_EQ(s.run(s.service.crawl_status(*id))->state, CrawlState::paused);
  EXPECT_EQ(analyse(), "crawl '" + *id + "' is running");
  EXPECT_EQ(s.run(s.service.crawl_status(*id))->state, CrawlState::paused);
  EXPECT_EQ(s.run(s.service.pause_crawl(*id)).error().message, "crawl '" + *id + "' is not running");
  EXPECT_EQ(s.run(s.service.close_crawl(*id)).error().message, "crawl '" + *id + "' is running; stop it first");
  EXPECT_EQ(*s.run(s.service.resume_crawl(*id)), *id);  // the same run goes on
  EXPECT_EQ(s.run(s.service.crawl_status(*id))->state, CrawlState::running);
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  auto stopped = s.run(s.service.wait_for_crawl(*id));
  ASSERT_TRUE(stopped);
  auto status = s.run(s.service.crawl_status(*id));
  ASSERT_TRUE(status);
  if (status->resumable || status->state != CrawlState::finished) {
    ASSERT_TRUE(s.run(s.service.resume_crawl(*id)));
    EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  }
  EXPECT_EQ(s.run(s.service.resume_crawl(*id)).error().message, "the crawl is complete: nothing to resume");
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed);
  auto pages = stored_pages(*closed, s.server.base_url());
  for (const auto& path : s.site.pages) EXPECT_EQ(pages.count(path), 1u) << path;
}

TEST(CrawlRuns, AResumeWhileTheStopIsUnderWayIsToldToWait) {
  SiteService s(6, 300, 6);  // every page holds the run for a while
  auto id = s.run(s.service.start_crawl(s.config(1), std::string("stopping"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  // A run ends with store jobs (its last batch, the flush): while the store
  // lane is held, a stop stays under way however quickly it would end.
  std::promise<void> let_go;
  ASSERT_TRUE(s.service.runtime().store_lane().post([held = let_go.get_future().share()] { held.wait(); }));
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  auto early = s.run(s.service.resume_crawl(*id));
  let_go.set_value();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(early.error().message, "the crawl is still stopping: retry in a moment");
  ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
  ASSERT_TRUE(s.run(s.service.resume_crawl(*id))) << "once stopped, it goes on";
  EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
}

TEST(CrawlRuns, AStoppedCrawlIsListedAsPausedUntilItsFrontierIsDone) {
  SiteService s(30, 100, 30);
  auto events = s.service.subscribe();
  auto id = s.run(s.service.start_crawl(s.config(1), std::string("stopped"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  ASSERT_TRUE(s.run(s.service.crawl_status(*id))->resumable);
  // The run's time is stored as its end is announced, which may come after
  // the engine has finished: the stored time is set once that is done.
  bool announced = false;
  for (int i = 0; i < 10000 && !announced; ++i) {
    for (CrawlState state : crawl_states_of(events)) announced = announced || state == CrawlState::finished;
    if (!announced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(announced);
  // The time of the runs before counts in a resumed run's elapsed time.
  ASSERT_TRUE((*s.service.get_crawl(*id))->file->set_elapsed_secs(1000));
  ASSERT_TRUE(s.run(s.service.resume_crawl(*id)));
  EXPECT_GE(s.run(s.service.crawl_status(*id))->progress.elapsed_secs, 1000.0);
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  EXPECT_GE(s.run(s.service.crawl_status(*id))->progress.elapsed_secs, 1000.0);
  auto listed_state = [&] {
    auto list = s.run(s.service.list_crawls());
    EXPECT_TRUE(list && list->size() == 1u);
    return list && !list->empty() ? list->front().state : CrawlState::idle;
  };
  EXPECT_EQ(listed_state(), CrawlState::paused) << "open";
  ASSERT_TRUE(s.run(s.service.close_crawl(*id)));
  EXPECT_EQ(listed_state(), CrawlState::paused) << "stored";

  auto again = s.run(s.service.open_crawl(s.service.crawls_dir() / (*id + ".quarnel")));
  ASSERT_TRUE(again) << again.error().message;
  ASSERT_TRUE(s.run(s.service.resume_crawl(*again)));
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*again)), CrawlState::finished);
  EXPECT_EQ(listed_state(), CrawlState::finished) << "open, complete";
  ASSERT_TRUE(s.run(s.service.close_crawl(*again)));
  EXPECT_EQ(listed_state(), CrawlState::finished) << "stored, complete";
}

// A crawl whose file is deleted, moved away or replaced by another file
// (a restore, a sync tool's rename) while it runs has stored its pages where
// no name leads: it fails with the reason, which its status carries. While
// it runs, the listing shows no crawl under a name that is not its own (no
// crawl dated 1970 whose file is gone), and reads a replacement as itself,
// not through the crawl's log. Renamed or deleted by its id, it touches
// nothing under the name, and opening the name opens the replacement.
// Closed, the crawl leaves nothing of its own under the name; a moved one is
// whole where it went, and a replacement opens as itself.
TEST(CrawlRuns, ACrawlWhoseFileLeavesItsNameFailsWithTheReason) {
  enum class Fate { deleted, moved, replaced };
  for (const Fate fate : {Fate::deleted, Fate::moved, Fate::replaced}) {
    const char* name = fate == Fate::deleted ? "deleted" : fate == Fate::moved ? "moved" : "replaced";
    SCOPED_TRACE(name);
    SiteService s(30, 60, 30);
    const std::filesystem::path restored = restored_crawl(s.dir / "restored.quarnel");
    auto id = s.run(s.service.start_crawl(s.config(1), std::string("lost"), std::nullopt));
    ASSERT_TRUE(id) << id.error().message;
    const std::filesystem::path file = (*s.service.get_crawl(*id))->file->path();
    ASSERT_TRUE(quarnel::testing::eventually([&] { return s.run(s.service.crawl_status(*id))->progress.crawled >= 3; }));
    const std::filesystem::path moved = s.dir / "moved.quarnel";
    std::string reason;
    switch (fate) {
      case Fate::deleted:
        ASSERT_TRUE(std::filesystem::remove(file));
        reason = " was deleted during the crawl";
        break;
      case Fate::moved:
        std::filesystem::rename(file, moved);
        reason = " was moved to " + std::filesystem::canonical(moved).string() + " during the crawl";
        break;
      case Fate::replaced:
        std::filesystem::rename(restored, file);
        reason = " was replaced by another file during the crawl";
        break;
    }
    const auto listed_under_its_name = [&](const char* when) -> std::vector<CrawlSummary> {
      auto listed = s.run(s.service.list_crawls());
      EXPECT_TRUE(listed) << when;
      std::vector<CrawlSummary> rows;
      if (!listed) return rows;
      for (const CrawlSummary& row : *listed) {
        EXPECT_NE(row.crawl_id, std::optional<std::string>(*id)) << when << ": the crawl listed as stored";
        EXPECT_NE(row.created, core::Timestamp{}) << when;
        if (same_path(row.path, file)) rows.push_back(row);
      }
      return rows;
    };
    for (const char* when : {"while it runs", "once it has ended"}) {
      if (std::string_view(when) == "once it has ended") {
        EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::failed);
      }
      const std::vector<CrawlSummary> rows = listed_under_its_name(when);
      if (fate != Fate::replaced) {
        EXPECT_TRUE(rows.empty()) << when;
        continue;
      }
      ASSERT_EQ(rows.size(), 1u) << when;
      EXPECT_FALSE(rows[0].open) << when;
      EXPECT_EQ(rows[0].start_url, "https://restored.example/") << when;
      EXPECT_EQ(rows[0].pages, 0u) << when;
    }
    auto status = s.run(s.service.crawl_status(*id));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->error, "crawl file " + file.string() + reason);
    // The cause beside it, for a front end's own words.
    EXPECT_EQ(status->failure.cause, crawler::FailureCause::file_lost);
    // Renaming or deleting the crawl by its id touches no file under its
    // name: what is there now, if anything, is another file. Opening the
    // name opens that file, the ended crawl closed first.
    auto renamed = s.run(s.service.rename_crawl(CrawlId{*id}, "elsewhere"));
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message, "crawl file " + file.string() + reason + ": nothing renamed");
    const std::string plugin_store = file.string() + "-plugins.db";
    if (fate == Fate::replaced) {
      // Its file has no name left: the run's end takes its plug-in store
      // along, so the replacement cannot be given the crawl's data.
      EXPECT_TRUE(quarnel::testing::eventually([&] { return !std::filesystem::exists(plugin_store); }));
      auto opened = s.run(s.service.open_crawl(file));
      ASSERT_TRUE(opened) << opened.error().message;
      EXPECT_EQ(*opened, *id) << "the name freed by the close";
      auto config = s.run(s.service.crawl_config(*opened));
      ASSERT_TRUE(config);
      EXPECT_EQ(config->start_urls, std::vector<std::string>{"https://restored.example/"});
      ASSERT_TRUE(s.run(s.service.close_crawl(*opened)));
      auto own_store = store::sqlite::Connection::open(plugin_store, store::sqlite::OpenMode::read_only, 5000);
      ASSERT_TRUE(own_store);
      EXPECT_EQ(*(*own_store)->query_int64("SELECT count(*) FROM columns WHERE url='marker'"), 0)
          << "the replacement was given the crawl's plug-in data";
    } else {
      auto deleted = s.run(s.service.delete_crawl(CrawlId{*id}));
      if (fate == Fate::moved) {
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().message, "crawl file " + file.string() + reason + ": nothing deleted under its name");
      } else {
        EXPECT_TRUE(deleted) << deleted.error().message;
      }
      EXPECT_FALSE(s.service.get_crawl(*id)) << "closed";
    }
    for (const char* side : {"-wal", "-shm", "-lock"}) {
      // The replacement, written since it was opened above, has a lock
      // file of its own there, which names no other file.
      if (fate == Fate::replaced && std::string_view(side) == "-lock") {
        const store::RunLockFileNames names = store::run_lock_file_names(file);
        EXPECT_TRUE(!names.file || names.file == store::file_identity(file)) << "the crawl's lock file left there";
        continue;
      }
      EXPECT_FALSE(std::filesystem::exists(file.string() + side)) << side;
    }
    if (fate == Fate::deleted) {
      for (const char* side : {"", "-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(plugin_store + side)) << side;
    }
    if (fate == Fate::deleted) {
      EXPECT_FALSE(std::filesystem::exists(file));
      continue;
    }
    auto reopened = store::CrawlFile::open(fate == Fate::moved ? moved : file);
    ASSERT_TRUE(reopened) << reopened.error().to_string();
    auto state = (*reopened)->state();
    ASSERT_TRUE(state);
    if (fate == Fate::moved) {
      EXPECT_EQ(*state, CrawlState::failed);
      EXPECT_GE((*reopened)->page_count(), 3u);
      // It keeps why it failed, for whoever reads it where it went.
      auto why = (*reopened)->run_error();
      ASSERT_TRUE(why);
      EXPECT_EQ(*why, std::optional<std::string>("crawl file " + file.string() + reason));
    } else {
      EXPECT_EQ(*state, CrawlState::idle);
      EXPECT_EQ((*reopened)->page_count(), 0u);
      EXPECT_EQ((*reopened)->config().start_urls, std::vector<std::string>{"https://restored.example/"});
    }
    EXPECT_TRUE((*reopened)->close());
  }
}

// A running crawl whose two files are moved together (its crawl file, then
// its plug-in store) ends with both whole where they went: what its run wrote
// into its store's log is in the moved store, and nothing of the store stays
// under the old name.
TEST(CrawlRuns, ACrawlMovedWithItsStoreWhileItRunsKeepsItsPluginDataInTheMovedStore) {
  SiteService s(30, 60, 30);
  auto id = s.run(s.service.start_crawl(s.config(1), std::string("moving"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  const std::filesystem::path file = (*s.service.get_crawl(*id))->file->path();
  ASSERT_TRUE(quarnel::testing::eventually([&] { return s.run(s.service.crawl_status(*id))->progress.crawled >= 3; }));
  {
    // The run's plug-in rows, in the store's log.
    const auto crawl = *s.service.get_crawl(*id);
    for (int i = 0; i < 20; ++i) crawl->plugin_data->record_columns("marker" + std::to_string(i), "p", {});
    ASSERT_TRUE(crawl->plugin_data->flush_columns());
  }
  const std::string store = file.string() + "-plugins.db";
  ASSERT_GT(std::filesystem::file_size(store + "-wal"), 0u);
  const std::filesystem::path moved = s.dir / "moved.quarnel";
  std::filesystem::rename(file, moved);
  std::filesystem::rename(store, moved.string() + "-plugins.db");
  EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::failed);
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed) << closed.error().message;
  for (const char* side : {"", "-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(store + side)) << side;
  auto moved_store = store::sqlite::Connection::open(moved.string() + "-plugins.db",
                                                      store::sqlite::OpenMode::read_only_immutable, 5000);
  ASSERT_TRUE(moved_store);
  EXPECT_EQ(*(*moved_store)->query_int64("SELECT count(*) FROM columns WHERE url LIKE 'marker%'"), 20)
      << "the run's plug-in rows, in the moved store alone";
}

// Whoever started it (the window or the console, the MCP tools, a schedule
// of `serve`), a crawl whose file is replaced under it takes what is its own
// away from beside the name when its run ends, not at a close that may never
// come: the replacement then opens whole, here and in other programs. While
// the crawl still runs, the replacement is not opened under it.
TEST(CrawlRuns, ACrawlWhoseFileIsReplacedLeavesNothingOfItsOwnWhoeverStartedIt) {
  struct Case {
    const char* name;
    Caller caller;
    CrawlKeeping keeping;
  };
  for (const Case& c : {Case{"window or console", Caller::local_user, CrawlKeeping::until_closed},
                        Case{"MCP", Caller::remote, CrawlKeeping::while_used},
                        Case{"a schedule of serve", Caller::local_user, CrawlKeeping::while_used}}) {
    SCOPED_TRACE(c.name);
    SiteService s(30, 60, 30);
    const std::filesystem::path restored = restored_crawl(s.dir / "restored.quarnel");
    auto id = s.run(s.service.start_crawl(s.config(1), std::string("lost"), std::nullopt, c.caller, c.keeping));
    ASSERT_TRUE(id) << id.error().message;
    const std::filesystem::path file = (*s.service.get_crawl(*id))->file->path();
    ASSERT_TRUE(quarnel::testing::eventually([&] { return s.run(s.service.crawl_status(*id))->progress.crawled >= 3; }));
    std::filesystem::rename(restored, file);
    if ((*s.service.get_crawl(*id))->busy()) {
      auto early = s.run(s.service.open_crawl(file));
      const bool still_running = (*s.service.get_crawl(*id))->busy();
      if (still_running) {
        ASSERT_FALSE(early) << "the replacement opened under the crawl that still runs";
        EXPECT_EQ(early.error().kind, ServiceErrorKind::Conflict);
      }
    }
    EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::failed);
    const std::vector<std::string> sides = {"-wal", "-shm", "-lock", "-plugins.db", "-plugins.db-wal",
                                            "-plugins.db-shm"};
    const auto left = [&] {
      std::string found;
      for (const std::string& side : sides) {
        if (std::filesystem::exists(file.string() + side)) found += side + " ";
      }
      return found;
    };
    EXPECT_TRUE(quarnel::testing::eventually([&] { return left().empty(); })) << "left beside the name: " << left();
    auto status = s.run(s.service.crawl_status(*id));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->error, "crawl file " + file.string() + " was replaced by another file during the crawl");
    auto replacement = store::sqlite::Connection::open(file.string(), store::sqlite::OpenMode::read_only, 5000);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(*(*replacement)->query_int64("SELECT count(*) FROM pages"), 0);
    auto opened = store::CrawlFile::open_read_only(file);
    ASSERT_TRUE(opened) << opened.error().to_string();
    EXPECT_EQ((*opened)->config().start_urls, std::vector<std::string>{"https://restored.example/"});
    EXPECT_TRUE((*opened)->close());
  }
}

// The file of a finished crawl alone holds the finished crawl: at its end
// the crawl file and its plug-in store are folded into themselves, so that a
// copy of the two files (sent to a colleague) reads Finished with its health
// and findings, while the program that ran it still has it open.
TEST(CrawlRuns, AFinishedCrawlsFilesCopiedAloneAreTheFinishedCrawl) {
  SiteService s(12, 0, 0);
  auto id = s.run(s.service.start_crawl(s.config(), std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  const std::filesystem::path file = (*s.service.get_crawl(*id))->file->path();
  const std::filesystem::path copy = s.dir / "sent" / "copy.quarnel";
  std::filesystem::create_directories(copy.parent_path());
  std::string seen;
  // The end's last step follows a moment after the state says finished.
  const bool whole = quarnel::testing::eventually([&] {
    for (const char* side : {"", "-plugins.db"}) {
      std::filesystem::copy_file(file.string() + side, copy.string() + side,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    auto alone = store::CrawlFile::open_read_only(copy);
    if (!alone) {
      seen = alone.error().to_string();
      return false;
    }
    auto state = (*alone)->state();
    auto health = (*alone)->health_score();
    seen = state ? std::string(store::state_text(*state)) : state.error().to_string();
    bool done = state && *state == CrawlState::finished && health && *health;
    (void)(*alone)->close();
    auto plugins =
        store::sqlite::Connection::open(copy.string() + "-plugins.db", store::sqlite::OpenMode::read_only, 5000);
    const bool plugins_whole = plugins && (*plugins)->query_int64("SELECT count(*) FROM issue_defs");
    if (!plugins_whole) seen += ", its plug-in store without its tables";
    return done && plugins_whole;
  });
  EXPECT_TRUE(whole) << "the copy reads " << seen;
  auto findings = store::sqlite::Connection::open(copy.string(), store::sqlite::OpenMode::read_only, 5000);
  ASSERT_TRUE(findings);
  EXPECT_GT(*(*findings)->query_int64("SELECT count(*) FROM issues"), 0);
  auto plugin_store =
      store::sqlite::Connection::open(copy.string() + "-plugins.db", store::sqlite::OpenMode::read_only, 5000);
  ASSERT_TRUE(plugin_store);
  EXPECT_TRUE((*plugin_store)->query_int64("SELECT count(*) FROM issue_defs")) << "the plug-in store's tables";
}

TEST(CrawlRuns, ACrawlFinishedAtItsLimitIsNotResumable) {
  SiteService s(20, 0);
  core::CrawlConfig config = s.config();
  config.max_urls = 5;
  auto id = s.run(s.service.start_crawl(config, std::string("limited"), std::nullopt));
  ASSERT_TRUE(id);
  EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  auto status = s.run(s.service.crawl_status(*id));
  EXPECT_FALSE(status->resumable);
  EXPECT_EQ(s.run(s.service.resume_crawl(*id)).error().message, "the crawl is complete: nothing to resume");
}

TEST(CrawlRuns, LettingTheServiceGoWaitsForTheEndOfTheRunUnderWay) {
  SiteService s(20, 0);
  std::optional<ServiceEventReceiver> events = s.service.subscribe();
  auto id = s.run(s.service.start_crawl(s.config(), std::string("ending"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  const std::filesystem::path file = s.service.crawls_dir() / (*id + ".quarnel");
  // The finished state is announced from inside the end of the run, before
  // the plug-in columns, the renderer and the health score are seen to.
  bool ended = false;
  for (int i = 0; i < 100000 && !ended; ++i) {
    for (CrawlState state : crawl_states_of(*events)) ended = ended || state == CrawlState::finished;
    if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(ended);
  events.reset();
  { Service last = std::move(s.service); }

  // Nothing of the service runs any more and the end of the run is complete.
  auto reopened = store::CrawlFile::open(file);
  ASSERT_TRUE(reopened) << reopened.error().to_string();
  auto stored = (*reopened)->health_score();
  ASSERT_TRUE(stored) << stored.error().to_string();
  EXPECT_TRUE(*stored);
  (void)(*reopened)->close();
}

// Each page's link counts and the findings of every URL, as the crawl file
// holds them.
std::map<std::string, std::string> link_counts_and_findings(const std::filesystem::path& file) {
  auto c = store::sqlite::Connection::open(file.string(), store::sqlite::OpenMode::read_only, 5000);
  EXPECT_TRUE(c);
  std::map<std::string, std::string> out;
  auto pages = (*c)->prepare("SELECT url, inlinks, unique_inlinks, outlinks FROM pages");
  while ((*pages)->step().value()) {
    out[(*pages)->column_text(0)] = std::to_string((*pages)->column_int64(1)) + "/" +
                                    std::to_string((*pages)->column_int64(2)) + "/" +
                                    std::to_string((*pages)->column_int64(3));
  }
  auto findings = (*c)->prepare(
      "SELECT u.url, group_concat(i.issue_id, ' ') FROM (SELECT * FROM issues ORDER BY issue_id) i "
      "JOIN urls u ON u.id = i.url_id GROUP BY u.url");
  while ((*findings)->step().value()) out[(*findings)->column_text(0)] += " " + (*findings)->column_text(1);
  return out;
}

// An analysis run on a crawl opened again (MCP run_analysis) ends as a
// crawl does: its end, its health score and the plug-ins' columns are in
// the crawl file and in its plug-in store alone, while the crawl stays open,
// so that each file copied alone is the analysed crawl.
TEST(CrawlRuns, AnAnalysisOfAnOpenedCrawlLeavesNothingInTheLogs) {
  const SiteService::PluginFiles plugins = {
      {"count.rhai", "//! id = \"count\"\n//! name = \"Count\"\n//!\n//! [[columns]]\n//! id = \"links\"\n"
                     "//! label = \"Links\"\n//! type = \"number\"\n"
                     "fn on_page(page) { #{ columns: #{ links: page.links.len() } } }\n"}};
  SiteService s(8, 0, 0, plugins);
  auto id = s.run(s.service.start_crawl(s.config(), std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed) << closed.error().message;
  const std::string store_file = closed->string() + "-plugins.db";
  {
    // The analysis's figures gone, as from a crawl stopped before its analysis.
    auto c = store::sqlite::Connection::open(closed->string(), store::sqlite::OpenMode::read_write, 5000);
    ASSERT_TRUE(c);
    ASSERT_TRUE((*c)->exec("DELETE FROM meta WHERE key IN ('analysis', 'health_score')"));
  }
  auto reopened = s.run(s.service.open_crawl(*closed));
  ASSERT_TRUE(reopened) << reopened.error().message;
  auto analysed = s.run(s.service.run_analysis(*reopened));
  ASSERT_TRUE(analysed) << analysed.error().message;
  for (const std::string& log : {closed->string() + "-wal", store_file + "-wal"}) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log, ec);
    // No frame: at most the log's 32-byte header, which a later read may write.
    EXPECT_TRUE(ec || size <= 32) << log << " holds " << size << " bytes";
  }
  quarnel::testing::TempDir alone{"quarnel-alone"};
  std::filesystem::copy_file(*closed, alone / "c.quarnel");
  std::filesystem::copy_file(store_file, alone / "c.quarnel-plugins.db");
  auto c = store::sqlite::Connection::open((alone / "c.quarnel").string(), store::sqlite::OpenMode::read_only, 5000);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)->query_int64("SELECT count(*) FROM meta WHERE key = 'analysis' AND value = 'done'").value(), 1);
  EXPECT_EQ((*c)->query_int64("SELECT count(*) FROM meta WHERE key = 'health_score'").value(), 1);
  auto p = store::sqlite::Connection::open((alone / "c.quarnel-plugins.db").string(),
                                           store::sqlite::OpenMode::read_only, 5000);
  ASSERT_TRUE(p);
  EXPECT_GT((*p)->query_int64("SELECT count(*) FROM columns").value(), 0);
  EXPECT_TRUE(s.service.get_crawl(*reopened)) << "the crawl stays open";
}

// The post-crawl analysis of a crawl whose records are partly damaged (as a
// resumed crawl or the run_analysis tool runs it) finishes: every page keeps
// its link counts and every other page its findings, and the damaged pages
// are named in the crawl's log.
TEST(CrawlRuns, AnAnalysisPassesOverDamagedRecords) {
  SiteService s(40, 0);
  auto id = s.run(s.service.start_crawl(s.config(), std::string("damaged"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed) << closed.error().message;
  const auto before = link_counts_and_findings(*closed);

  std::vector<std::string> damaged;
  {
    auto c = store::sqlite::Connection::open(closed->string(), store::sqlite::OpenMode::read_write, 5000);
    ASSERT_TRUE(c);
    auto pick = (*c)->prepare(
        "SELECT id, url FROM pages WHERE status = 200 AND resource_type = 0 AND depth > 0 ORDER BY id LIMIT 3");
    std::vector<std::int64_t> ids;
    while ((*pick)->step().value()) {
      ids.push_back((*pick)->column_int64(0));
      damaged.push_back((*pick)->column_text(1));
    }
    ASSERT_EQ(ids.size(), 3u);
    const char* edits[] = {
        "UPDATE page_blobs SET data = substr(data, 1, 12) || x'deadbeefdeadbeef' || substr(data, 21) WHERE id = ?1",
        "UPDATE page_blobs SET data = substr(data, 1, length(data) / 2) WHERE id = ?1",
        "UPDATE page_blobs SET data = x'' WHERE id = ?1"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto edit = (*c)->prepare(edits[i]);
      ASSERT_TRUE((*edit)->bind(1, ids[i]));
      ASSERT_TRUE((*edit)->run());
    }
  }
  auto reopened = s.run(s.service.open_crawl(*closed));
  ASSERT_TRUE(reopened) << reopened.error().message;
  auto events = (*s.service.get_crawl(*reopened))->events.subscribe();
  auto analysed = s.run(s.service.run_analysis(*reopened));
  ASSERT_TRUE(analysed) << analysed.error().message;
  EXPECT_EQ(s.run(s.service.crawl_status(*reopened))->state, CrawlState::finished);
  std::vector<std::string> warnings;
  for (auto e = events.try_receive(); e.status != decltype(e.status)::empty; e = events.try_receive()) {
    if (!e.value) continue;
    if (const auto* log = std::get_if<crawler::event::Log>(&*e.value); log && log->level == "warn") {
      warnings.push_back(log->message);
    }
  }
  for (const std::string& url : damaged) {
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
      return w.starts_with("the stored record of " + url + " does not read (");
    })) << url;
  }
  ASSERT_TRUE(s.run(s.service.close_crawl(*reopened)));
  const auto after = link_counts_and_findings(*closed);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [url, facts] : before) {
    if (std::find(damaged.begin(), damaged.end(), url) != damaged.end()) continue;
    EXPECT_EQ(after.at(url), facts) << url;
  }
}

// --- A crawl process killed with SIGKILL ---------------------------------

constexpr const char* kChildData = "QUARNEL_TEST_RUN_DATA";
constexpr const char* kChildStart = "QUARNEL_TEST_RUN_START";

TEST(CrawlRunChild, CrawlsUntilKilled) {
  const char* data = std::getenv(kChildData);
  if (data == nullptr) GTEST_SKIP() << "runs as a child of the kill test";
  Service service = testing::open_or_die(testing::small_options(data));
  core::CrawlConfig config;
  config.start_urls = {std::getenv(kChildStart)};
  config.threads = 1;
  auto id = block_on(service, service.start_crawl(config, std::string("killed"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  (void)block_on(service, service.wait_for_crawl(*id));
  FAIL() << "the crawl ended before the kill";
}

// Starts a child process crawling the site into the data directory `data`,
// kills it with SIGKILL once its crawl file holds `pages` pages, and gives
// that file (empty when the child never got so far).
std::filesystem::path crawl_until_killed(SiteService& s, const std::filesystem::path& data,
                                         std::uint64_t pages) {
  ::setenv(kChildData, data.c_str(), 1);
  ::setenv(kChildStart, s.server.url("/").c_str(), 1);
  const std::filesystem::path log = data.string() + "-child.log";
  auto pid = quarnel::testing::spawn_logged({"/proc/self/exe", "--gtest_filter=CrawlRunChild.CrawlsUntilKilled"},
                                            log.string(), false);
  ::unsetenv(kChildData);
  ::unsetenv(kChildStart);
  if (!pid) return {};
  std::filesystem::path file;
  for (int i = 0; i < 1000 && file.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto files = store::list_crawl_files(data / "crawls");
    if (files && !files->empty() && files->front().page_count >= pages) file = files->front().path;
  }
  ::kill(*pid, SIGKILL);
  ::waitpid(*pid, nullptr, 0);
  if (file.empty()) ADD_FAILURE() << testing::slurp(log);
  return file;
}

TEST(CrawlRuns, AKilledCrawlIsResumableAndResumesToEveryPageOnce) {
  // Every page slow, so that the kill lands in the middle of the crawl.
  SiteService s(60, 25, 60);
  const std::filesystem::path file = crawl_until_killed(s, s.dir / "data", 5);
  ASSERT_FALSE(file.empty());

  auto listed = s.run(s.service.list_crawls());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().state, CrawlState::paused);
  auto id = s.run(s.service.open_crawl(file));
  ASSERT_TRUE(id) << id.error().message;
  auto status = s.run(s.service.crawl_status(*id));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, CrawlState::paused);
  EXPECT_TRUE(status->interrupted);
  EXPECT_TRUE(status->resumable);
  ASSERT_TRUE(s.run(s.service.resume_crawl(*id)));
  EXPECT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
  auto closed = s.run(s.service.close_crawl(*id));
  ASSERT_TRUE(closed);
  auto pages = stored_pages(*closed, s.server.base_url());
  for (const auto& path : s.site.pages) EXPECT_EQ(pages.count(path), 1u) << path;
}

// Every finding of a closed crawl file, by page path: "id|detail" texts in
// order.
std::map<std::string, std::vector<std::string>> findings_by_page(const std::filesystem::path& crawl_file,
                                                                 const std::string& base_url) {
  std::map<std::string, std::vector<std::string>> out;
  auto file = store::CrawlFile::open(crawl_file);
  if (!file) throw std::runtime_error(file.error().to_string());
  store::CrawlFileIo io(*file);
  auto findings = io.all_findings();
  if (!findings) throw std::runtime_error(findings.error().to_string());
  for (const store::Finding& f : *findings) {
    const std::string path = f.url.substr(std::min(f.url.size(), base_url.size()));
    out[path].push_back(f.issue_id + "|" + f.detail.value_or(""));
  }
  for (auto& [path, list] : out) std::sort(list.begin(), list.end());
  (void)(*file)->close();
  return out;
}

TEST(CrawlRuns, ACrawlKilledAtAnyPointResumesToTheFindingsOfAnUninterruptedOne) {
  SiteService s(60, 25, 60);
  auto whole = s.run(s.service.start_crawl(s.config(1), std::string("whole"), std::nullopt));
  ASSERT_TRUE(whole) << whole.error().message;
  ASSERT_EQ(*s.run(s.service.wait_for_crawl(*whole)), CrawlState::finished);
  const auto expected = findings_by_page(*s.run(s.service.close_crawl(*whole)), s.server.base_url());
  ASSERT_GE(expected.size(), s.site.pages.size() / 2) << "too few pages with findings to compare";

  for (std::uint64_t kill_after : {1u, 12u, 30u}) {
    SCOPED_TRACE("killed after " + std::to_string(kill_after) + " stored pages");
    const std::filesystem::path file =
        crawl_until_killed(s, s.dir / ("killed-" + std::to_string(kill_after)), kill_after);
    ASSERT_FALSE(file.empty());
    auto id = s.run(s.service.open_crawl(file));
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_TRUE(s.run(s.service.resume_crawl(*id)));
    ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
    const auto resumed = findings_by_page(*s.run(s.service.close_crawl(*id)), s.server.base_url());
    for (const auto& [path, list] : expected) {
      auto found = resumed.find(path);
      EXPECT_EQ(found == resumed.end() ? std::vector<std::string>{} : found->second, list) << path;
    }
    for (const auto& [path, list] : resumed) EXPECT_TRUE(expected.count(path)) << "extra findings on " << path;
  }
}

}  // namespace
}  // namespace quarnel::service

namespace quarnel::service {
namespace {

using namespace std::chrono_literals;

// A page's outlinks are counted as it is stored, by the rule the analysis
// counts them with at the end: a stopped crawl, which has had no analysis,
// already holds the figure its analysis then writes, canonical, hreflang
// and pagination links left out, self-links and repeats kept.
TEST(CrawlRuns, OutlinksCountedWhenStoredAreTheAnalysisCount) {
  testing::SiteService s(2, 0, 0);
  const std::string away = "http://localhost:" + std::to_string(s.server.port()) + "/away";
  s.server.on("/", [away](const auto&) {
    return quarnel::testing::Response::html(
        "<html><head><title>Home</title><link rel=\"canonical\" href=\"/\">"
        "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/\"><link rel=\"next\" href=\"/b\">"
        "<link rel=\"stylesheet\" href=\"/s.css\"></head><body><a href=\"/\">home</a> <a href=\"/a\">a</a> "
        "<a href=\"/a\">a again</a> <a href=\"https://elsewhere.example/x\">out</a> <img src=\"/i.png\" alt=\"i\"> "
        "<a href=\"/stall\">stall</a> <a href=\"" + away + "\">away</a></body></html>");
  });
  // Another host, outside the scope, whose answer is a redirect: its record
  // holds a redirect link, which no outlink figure of an outside page counts.
  s.server.on("/away", [](const auto&) {
    quarnel::testing::Response moved = quarnel::testing::Response::empty(302);
    moved.header("Location", "/b");
    return moved;
  });
  s.server.on("/a", [](const auto&) {
    return quarnel::testing::Response::html(
        "<html><head><title>A</title><link rel=\"canonical\" href=\"/b\"></head>"
        "<body><a href=\"/\">home</a> <a href=\"/b\">b</a></body></html>");
  });
  s.server.on("/b", [](const auto&) {
    return quarnel::testing::Response::html("<html><head><title>B</title></head><body><a href=\"/a\">a</a></body></html>");
  });
  // Holds the crawl open until it is stopped.
  quarnel::testing::Response stall = quarnel::testing::Response::html(std::string(4096, 'x'));
  stall.stall_after = 0;
  s.server.serve("/stall", stall);

  auto id = s.run(s.service.start_crawl(s.config(2), std::string("outlinks"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  const std::vector<std::string> pages = {s.server.url("/"), s.server.url("/a"), s.server.url("/b"), away};
  auto outlinks = [&]() -> std::map<std::string, std::uint32_t> {
    std::map<std::string, std::uint32_t> out;
    for (const std::string& url : pages) {
      auto details = s.run(s.service.get_url_details(*id, url));
      if (details && details->row) out[url] = details->row->outlinks;
    }
    return out;
  };
  ASSERT_TRUE(quarnel::testing::eventually([&] { return outlinks().size() == pages.size(); }, 60s, 20ms));
  ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
  ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
  const auto stored = outlinks();
  ASSERT_EQ(stored.size(), pages.size());
  // Home: home, a, a again, out, the image, stall, away and the style sheet.
  EXPECT_EQ(stored.at(pages[0]), 8u);
  EXPECT_EQ(stored.at(away), 0u);
  ASSERT_TRUE(s.run(s.service.run_analysis(*id)));
  EXPECT_EQ(outlinks(), stored);
}

}  // namespace
}  // namespace quarnel::service

namespace quarnel::service {
namespace {

// One rule of "internal" on every path: a link to a host the configuration
// names among its CDN domains is internal to the crawl's records, to the
// page rules (no dead-end finding), to a plug-in's link map, to the
// outbound-links export and to the link figures; a link to another host is
// external on each of them alike.
TEST(InternalLinks, EveryPathCountsALinkTheSameWay) {
  const SiteService::PluginFiles plugins = {
      {"count.rhai", "//! id = \"count\"\n//! name = \"Count\"\n//!\n//! [[columns]]\n//! id = \"internal\"\n"
                     "//! label = \"Internal\"\n//! type = \"number\"\n"
                     "fn on_page(page) { let n = 0; for l in page.links { if l.kind == \"hyperlink\" && "
                     "!l.external { n += 1; } } #{ columns: #{ internal: n } } }\n"}};
  const struct {
    const char* name;
    const char* host;  // the linked page's host, in place of 127.0.0.1
    bool internal;
    bool followed;  // the crawl goes past the home page
  } cases[] = {
      {"a host of cdn_domains", "localhost", true, true},
      {"a host of cdn_domains, the page not crawled", "localhost", true, false},
      {"another host", "127.0.0.2", false, true},
      {"another host, not checked", "127.0.0.2", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SiteService s(2, 0, 0, plugins);
    std::string linked = s.server.url("/cdn/page.html");
    linked.replace(linked.find("127.0.0.1"), 9, c.host);
    s.server.serve("/", quarnel::testing::Response::html("<html><body><a href=\"" + linked + "\">x</a></body></html>"));
    s.server.serve("/cdn/page.html", quarnel::testing::Response::html("<html><title>CDN</title></html>"));
    core::CrawlConfig config = s.config(1);
    config.cdn_domains = {"localhost"};
    if (!c.followed) config.max_depth = 0;
    auto id = s.run(s.service.start_crawl(config, std::nullopt, std::nullopt));
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);

    const std::string home = s.server.url("/");
    auto details = s.run(s.service.get_url_details(*id, home));
    ASSERT_TRUE(details) << details.error().message;
    // The page rules.
    bool dead_end = false;
    for (const store::Finding& f : details->findings) dead_end |= f.issue_id == "links.no_internal_outlinks";
    EXPECT_EQ(dead_end, !c.internal);
    // The plug-in's link map.
    std::optional<double> counted;
    for (const PluginColumnValue& column : details->plugin_columns) {
      if (column.plugin == "count" && column.key == "internal" && column.value.is_number()) {
        counted = column.value.to_float();
      }
    }
    EXPECT_EQ(counted, c.internal ? 1.0 : 0.0);
    // The link figures.
    EXPECT_EQ(details->page.external_outlinks, c.internal ? 0u : 1u);
    // The crawl's own record of the linked page, when it fetched it.
    if (c.internal && c.followed) {
      auto page = s.run(s.service.get_url_details(*id, linked));
      ASSERT_TRUE(page) << page.error().message;
      EXPECT_TRUE(page->page.is_internal);
    }
    // The outbound-links export.
    const std::filesystem::path out =
        s.dir / ("outbound-" + std::string(c.host) + (c.followed ? "-followed" : "") + ".csv");
    auto exported = s.run(bulk_export(s.service, *id, core::BulkExport{core::BulkExportId::outbound_external, ""}, out,
                                      core::Format::csv));
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_EQ(testing::slurp(out).find(linked) != std::string::npos, !c.internal) << testing::slurp(out);
  }
}

}  // namespace
}  // namespace quarnel::service
