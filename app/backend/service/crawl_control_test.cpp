// A crawl driven from the desktop's side: started, followed through the
// status task's mirror and the event channel, paused, continued, stopped,
// and cut short by the program's shut-down, leaving a crawl file that
// continues where it stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"

namespace quarnel::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using quarnel::service::testing::slurp;

std::vector<CrawlState> states_in(const std::vector<crawler::CrawlEvent>& events) {
  std::vector<CrawlState> out;
  for (const auto& event : events) {
    if (const auto* changed = std::get_if<crawler::event::StateChanged>(&event)) out.push_back(changed->state);
  }
  return out;
}

TEST(ServiceBackendCrawl, AStartedCrawlIsFollowedToItsEnd) {
  BackendSite env(30, 3, 30);
  ServiceBackend& backend = *env.backend;
  EXPECT_EQ(backend.crawl_state(), CrawlState::idle);
  EXPECT_EQ(backend.crawl_progress(), CrawlProgress{});
  EXPECT_FALSE(backend.current_crawl_id());
  EXPECT_FALSE(backend.loaded_crawl_config());
  CrawlEventReceiver events = backend.take_crawl_events();

  auto id = backend.start_crawl(env.config());
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(backend.current_crawl_id(), *id);
  ASSERT_TRUE(backend.loaded_crawl_config());
  EXPECT_EQ(backend.loaded_crawl_config()->first, *id);
  ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::finished; }, 60s));

  const CrawlProgress progress = backend.crawl_progress();
  EXPECT_GE(progress.crawled, env.site.pages.size());
  EXPECT_EQ(backend.data_revision(), progress.crawled);
  EXPECT_GT(progress.memory_bytes, 0u);  // the program's own when the crawl reports none

  // The status task's finished-crawl job, and the channel's state and progress.
  std::vector<FinishedJob> jobs;
  ASSERT_TRUE(eventually([&] {
    for (auto& job : backend.take_finished_jobs()) jobs.push_back(std::move(job));
    return !jobs.empty();
  }));
  ASSERT_TRUE(std::holds_alternative<service::finished::Crawl>(jobs.front()));
  EXPECT_EQ(std::get<service::finished::Crawl>(jobs.front()), (service::finished::Crawl{progress.crawled, true}));
  std::vector<crawler::CrawlEvent> seen;
  ASSERT_TRUE(eventually([&] {
    for (auto& event : events.drain()) seen.push_back(std::move(event));
    const auto states = states_in(seen);
    return !states.empty() && states.back() == CrawlState::finished;
  }));
  const auto states = states_in(seen);
  EXPECT_EQ(states.front(), CrawlState::running);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [](const auto& e) { return std::holds_alternative<crawler::event::Progress>(e); }));
  EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                           [](const auto& e) { return std::holds_alternative<crawler::event::PageCrawled>(e); }));

  // A second taker gets a closed, empty channel; the first keeps its stream.
  CrawlEventReceiver second = backend.take_crawl_events();
  EXPECT_TRUE(second.closed());
  EXPECT_FALSE(second.try_receive());

  EXPECT_EQ(backend.recent_urls(), std::vector<std::string>{env.server.url("/")});
  EXPECT_NE(slurp(env.data_dir() / "gui-settings.json").find(env.server.url("/")), std::string::npos);

  backend.clear_crawl();
  EXPECT_EQ(backend.crawl_state(), CrawlState::idle);
  EXPECT_EQ(backend.crawl_progress(), CrawlProgress{});
  EXPECT_FALSE(backend.current_crawl_id());
  EXPECT_EQ(states_in(events.drain()).back(), CrawlState::idle);
}

// History decides Resume from what each closed crawl file stores, by the
// rule of the crawl's status, and opens none of them for writing: a file that
// a writer would change (its read indexes dropped, as a killed crawl leaves
// them) is left byte for byte as it was.
TEST(ServiceBackendCrawl, HistoryDecidesResumeFromTheStoredStateAndWritesNothing) {
  BackendSite env(2);
  struct Case {
    std::string name;
    CrawlState state;
    bool queued;
    bool resumable;
  };
  const std::vector<Case> cases = {
      {"finished", CrawlState::finished, false, false},  {"stopped", CrawlState::finished, true, true},
      {"failed", CrawlState::failed, false, false},      {"failed-queued", CrawlState::failed, true, true},
      {"killed-analysing", CrawlState::analysing, false, true}, {"left-paused", CrawlState::paused, true, true},
  };
  const fs::path crawls = env.data_dir() / "crawls";
  const auto bytes_of = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::map<std::string, std::string> before;
  for (const Case& c : cases) {
    const fs::path path = crawls / (c.name + ".quarnel");
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    ASSERT_TRUE(service::testing::make_crawl_file(path, config, {{"https://s.test/"}})->close());
    auto file = store::CrawlFile::open(path);
    ASSERT_TRUE(file) << file.error().to_string();
    if (c.queued) {
      const std::vector<store::FrontierEntry> left = {{"https://s.test/left", 1}};
      ASSERT_TRUE((*file)->enqueue(left));
    }
    ASSERT_TRUE((*file)->write_state_meta(c.state));
    ASSERT_TRUE((*file)->defer_indexes());
    ASSERT_TRUE((*file)->close());
    before[c.name] = bytes_of(path);
  }
  const std::vector<StoredCrawlRow> rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const StoredCrawlRow& r) { return r.name == c.name; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->resumable, c.resumable);
    EXPECT_EQ(bytes_of(crawls / (c.name + ".quarnel")), before[c.name]) << "the listing wrote into the file";
  }
}

TEST(ServiceBackendCrawl, PauseContinueAndStopReachTheRunningCrawl) {
  BackendSite env(40, 40, 150);
  ServiceBackend& backend = *env.backend;
  // Without a loaded crawl these do nothing.
  backend.pause_crawl();
  backend.unpause_crawl();
  backend.stop_crawl();
  EXPECT_EQ(backend.crawl_state(), CrawlState::idle);

  auto id = backend.start_crawl(env.config(1));
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(eventually([&] { return backend.crawl_progress().crawled >= 2; }, 60s));
  backend.pause_crawl();
  ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::paused; }));
  EXPECT_FALSE(backend.crawl_stopped());  // paused: the job waits to go on
  EXPECT_FALSE(backend.list_crawls().at(0).stopped);
  backend.unpause_crawl();
  ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::running; }));
  const std::uint64_t before = backend.crawl_progress().crawled;
  ASSERT_TRUE(eventually([&] { return backend.crawl_progress().crawled > before; }, 60s));
  backend.stop_crawl();
  // Stopped with URLs left: it reads as paused, a crawl to continue, and as
  // stopped: no job runs, so no rate and no workers.
  ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::paused && backend.crawl_stopped(); }));
  EXPECT_LT(backend.crawl_progress().crawled, env.site.pages.size());
  EXPECT_EQ(backend.crawl_progress().urls_per_sec, 0.0);
  EXPECT_EQ(backend.crawl_progress().active_threads, 0u);

  // The stopped crawl is the loaded one and can be continued.
  const auto rows = backend.list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].is_loaded);
  EXPECT_TRUE(rows[0].resumable);
  EXPECT_TRUE(rows[0].stopped) << "History shows it as stopped, as the window does";
  EXPECT_TRUE(backend.take_notices().empty());
}

// A paused crawl that is stopped keeps its state byte: the window hears of
// the stop as a state change all the same, and its figures stop with it.
TEST(ServiceBackendCrawl, AStopWhilePausedIsAnnouncedAsAStateChange) {
  BackendSite env(40, 40, 150);
  ServiceBackend& backend = *env.backend;
  CrawlEventReceiver events = backend.take_crawl_events();
  ASSERT_TRUE(backend.start_crawl(env.config(1)));
  ASSERT_TRUE(eventually([&] { return backend.crawl_progress().crawled >= 2; }, 60s));
  backend.pause_crawl();
  ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::paused; }));
  (void)events.drain();
  backend.stop_crawl();
  std::vector<crawler::CrawlEvent> seen;
  ASSERT_TRUE(eventually([&] {
    for (auto& event : events.drain()) seen.push_back(std::move(event));
    return backend.crawl_stopped() && !states_in(seen).empty();
  }));
  EXPECT_EQ(states_in(seen).back(), CrawlState::paused);
  EXPECT_EQ(backend.crawl_state(), CrawlState::paused);
  // A stopped crawl sends no more figures of its own.
  (void)events.drain();
  std::this_thread::sleep_for(700ms);
  for (const auto& event : events.drain()) {
    EXPECT_FALSE(std::holds_alternative<crawler::event::Progress>(event));
  }
  backend.shutdown();
}

TEST(ServiceBackendCrawl, ShutDownMidCrawlLeavesACrawlThatContinues) {
  BackendSite env(30, 30, 100);
  auto id = env.backend->start_crawl(env.config(1));
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_progress().crawled >= 2; }, 60s));
  const auto started = std::chrono::steady_clock::now();
  env.backend->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
  // Stopped with URLs left, it reads as paused at once, as the status task
  // would show it later.
  EXPECT_EQ(env.backend->crawl_state(), CrawlState::paused);
  const std::string path = env.backend->list_crawls().at(0).path_text;
  env.backend.reset();

  // The program's next start finds the crawl and continues it to the end.
  env.backend = open_backend(env.data_dir());
  const auto rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path_text, path);
  EXPECT_TRUE(rows[0].resumable);
  EXPECT_FALSE(rows[0].is_loaded);
  EXPECT_TRUE(rows[0].stopped) << "a crawl left off has no job";
  auto resumed = env.backend->resume_crawl(path);
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(env.backend->current_crawl_id(), *id);
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_state() == CrawlState::finished; }, 120s));
  EXPECT_GE(env.backend->crawl_progress().crawled, env.site.pages.size());
}

// A crawl started over a finished one: while it starts, the window hears
// nothing of the crawl before (neither its state, finished, nor its end a
// second time), so the screens do not read the old crawl as this one's end.
TEST(ServiceBackendCrawl, AStartOverAFinishedCrawlTellsNothingOfTheOldOne) {
  BackendSite env(12, 2, 40);
  ServiceBackend& backend = *env.backend;
  CrawlEventReceiver events = backend.take_crawl_events();
  env.crawl_to_the_end();
  std::vector<crawler::CrawlEvent> seen;
  std::vector<FinishedJob> jobs;
  auto collect = [&] {
    for (auto& event : events.drain()) seen.push_back(std::move(event));
    for (auto& job : backend.take_finished_jobs()) jobs.push_back(std::move(job));
  };
  ASSERT_TRUE(eventually([&] { collect(); return jobs.size() == 1; }, 10s));
  for (int start = 0; start < 3; ++start) {
    // The ends of the runs before have all been heard.
    std::this_thread::sleep_for(300ms);
    collect();
    seen.clear();
    jobs.clear();
    // Many start URLs make a start that lasts several passes of the status task.
    core::CrawlConfig config = env.config();
    for (int i = 0; i < 20000; ++i) config.start_urls.push_back(env.server.url("/nowhere/" + std::to_string(i)));
    config.max_urls = 4;
    auto id = backend.start_crawl(config);
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(eventually([&] {
      collect();
      const auto states = states_in(seen);
      return backend.crawl_state() == CrawlState::finished && !states.empty() && states.back() == CrawlState::finished;
    }, 60s));
    ASSERT_TRUE(eventually([&] { collect(); return !jobs.empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    collect();
    const auto states = states_in(seen);
    EXPECT_EQ(states.front(), CrawlState::running) << start;
    EXPECT_EQ(std::count(states.begin(), states.end(), CrawlState::finished), 1) << start;
    EXPECT_EQ(jobs.size(), 1u) << start;
  }
}

// The recent URL a crawl start saves goes to gui-settings.json; when that
// file cannot be written (a folder with something in it stands at its name,
// which stops root as well) the start still works and the failure is told
// once, not at every crawl.
TEST(ServiceBackendCrawl, AFailedSaveOfTheRecentUrlIsToldOnce) {
  register_translations();
  set_current_locale("en");
  BackendSite env(4);
  std::filesystem::remove(env.data_dir() / "gui-settings.json");
  std::filesystem::create_directories(env.data_dir() / "gui-settings.json" / "taken");
  std::vector<Notice> notices;
  for (int crawl = 0; crawl < 2; ++crawl) {
    env.crawl_to_the_end();
    for (Notice& notice : env.backend->take_notices()) notices.push_back(std::move(notice));
  }
  const std::string told = translate("backend.error.gui_settings").str();
  const std::string start = told.substr(0, told.find("%{"));
  ASSERT_FALSE(start.empty());
  std::vector<std::string> saves;
  for (const Notice& notice : notices) {
    if (notice.text.starts_with(start)) saves.push_back(notice.text);
  }
  ASSERT_EQ(saves.size(), 1u) << notices.size() << " notices";
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const Notice& n) { return n.error && n.text == saves[0]; }));
  EXPECT_GT(saves[0].size(), start.size()) << "the notice carries the writer's reason";
  EXPECT_EQ(env.backend->settings().recent_urls.front(), env.server.url("/"));
}

// A pause that comes after the crawl's end fails in the service, whose
// message names the crawl by its id: the window's notice names it by its
// start URL instead.
TEST(ServiceBackendCrawl, ANoticeOfAFailedControlNamesTheCrawlByItsStartUrl) {
  register_translations();
  set_current_locale("en");
  BackendSite env(8);
  const std::string id = env.crawl_to_the_end();
  env.backend->pause_crawl();
  std::vector<Notice> notices;
  ASSERT_TRUE(eventually([&] {
    for (Notice& notice : env.backend->take_notices()) notices.push_back(std::move(notice));
    return !notices.empty();
  }, 10s, 20ms));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].error);
  const TextArg args[] = {arg("crawl", env.server.url("/"))};
  EXPECT_EQ(notices[0].text, translate("app.notice.crawl_not_running", std::nullopt, args).str());
  EXPECT_EQ(notices[0].text.find(id), std::string::npos) << notices[0].text;
}

// Stop on a crawl that no longer runs, one stopped with URLs left (it reads
// as paused) or one whose analysis runs, has nothing to stop: the service's
// "not running" is no error to show.
TEST(ServiceBackendCrawl, StopOnACrawlThatNoLongerRunsShowsNoErrorNotice) {
  for (const bool analysing : {false, true}) {
    SCOPED_TRACE(analysing ? "analysing" : "stopped with URLs left");
    BackendSite env(analysing ? 8 : 40, analysing ? 0 : 40, analysing ? 0 : 150);
    if (analysing) {
      // A crawl-end hook that keeps the analysis going for a few seconds.
      env.backend->shutdown();
      std::filesystem::create_directories(env.data_dir() / "plugins");
      std::ofstream(env.data_dir() / "plugins" / "slow_end.rhai")
          << "//! id = \"slow_end\"\n//! name = \"Slow end\"\nfn on_crawl_complete(ctx) { let n = 0; loop { n += 1; } }\n";
      env.backend = open_backend(env.data_dir());
    }
    ServiceBackend& backend = *env.backend;
    ASSERT_TRUE(backend.start_crawl(env.config(1)));
    if (analysing) {
      ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::analysing; }, 60s, 10ms));
    } else {
      ASSERT_TRUE(eventually([&] { return backend.crawl_progress().crawled >= 2; }, 60s));
      backend.stop_crawl();
      ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::paused; }, 30s));
    }
    backend.stop_crawl();
    // The service answers a stop at once: an error notice would come well
    // within this wait.
    std::vector<Notice> notices;
    (void)eventually([&] {
      for (Notice& notice : backend.take_notices()) notices.push_back(std::move(notice));
      return !notices.empty();
    }, 3s, 20ms);
    for (const Notice& notice : notices) EXPECT_FALSE(notice.error) << notice.text;
    // The analysis ends on its own (the hook's operation budget) before the
    // backend goes.
    EXPECT_TRUE(eventually([&] { return backend.crawl_state() != CrawlState::analysing; }, 180s, 20ms));
  }
}

// A crawl whose file is deleted while it runs is no stored crawl: the
// history never lists it (as a failed crawl of 1970 with an Open button),
// while it runs nor after, and when the window quits nothing of it stays in
// the crawls folder, as when the console ends.
TEST(ServiceBackendCrawl, ACrawlDeletedWhileItRunsLeavesNothingBehind) {
  BackendSite env(30, 30, 60);
  ASSERT_TRUE(env.backend->start_crawl(env.config(1)));
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_progress().crawled >= 2; }, 60s));
  const auto rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  const fs::path file = rows[0].path_text;
  ASSERT_TRUE(fs::remove(file));
  EXPECT_TRUE(env.backend->list_crawls().empty()) << "while it runs";
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_state() == CrawlState::failed; }, 60s));
  EXPECT_TRUE(env.backend->list_crawls().empty()) << "once it has failed";
  env.backend->shutdown();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

TEST(ServiceBackendCrawl, ACrawlThatStoppedAtItsUrlLimitIsNotResumable) {
  BackendSite env(20);
  core::CrawlConfig config = env.config();
  config.max_urls = 5;
  ASSERT_TRUE(env.backend->start_crawl(config));
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_state() == CrawlState::finished; }, 60s));
  env.backend->shutdown();
  env.backend.reset();
  // Listed by the next start, from the closed file: URLs are left, the limit is reached.
  env.backend = open_backend(env.data_dir());
  const auto rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, CrawlState::finished);
  EXPECT_EQ(rows[0].pages, 5u);
  EXPECT_FALSE(rows[0].resumable);
}

TEST(ServiceBackendCrawl, AStartTheServiceRefusesLeavesTheLoadedCrawlShown) {
  BackendSite env(5);
  core::CrawlConfig nothing;
  auto refused = env.backend->start_crawl(nothing);
  ASSERT_FALSE(refused);
  // The service's message alone, without the kind.
  EXPECT_FALSE(refused.error().empty());
  EXPECT_FALSE(std::regex_search(refused.error(), std::regex("^(NotFound|InvalidInput|Conflict|Io|Config|Internal): ")))
      << refused.error();
  EXPECT_EQ(env.backend->crawl_state(), CrawlState::idle);
  EXPECT_TRUE(env.backend->recent_urls().empty());

  const std::string id = env.crawl_to_the_end();
  refused = env.backend->start_crawl(nothing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(env.backend->crawl_state(), CrawlState::finished);
  EXPECT_EQ(env.backend->current_crawl_id(), id);
}

}  // namespace
}  // namespace quarnel::app
