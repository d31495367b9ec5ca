// The service backend without a crawl: what it starts with, the answers of
// every kind of operation before a crawl is loaded, the forms of its error
// texts, its runtime's threads, the settings round trip and the MCP server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>
#include <regex>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "core/async/thread_start.h"
#include "service/service_testing.h"
#include "service/plugins/plugin_host.h"
#include "service/settings/gui_settings.h"
#include "service/settings/settings_file.h"
#include "store/crawl_file.h"
#include "store/run_lock.h"
#include "store/side_files.h"
#include "testing/curl_client.h"
#include "testing/free_port.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using quarnel::service::testing::slurp;

std::size_t threads_named(std::string_view name) {
  std::size_t n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string comm = slurp(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    n += comm == name;
  }
  return n;
}

TEST(ServiceBackend, StartsOnItsOwnRuntimeWithNothingLoaded) {
  quarnel::testing::TempDir dir;
  // Backends of earlier tests in this process may still be winding down.
  ASSERT_TRUE(eventually([] { return threads_named("quarnel-svc") == 0; }, 15s, 20ms));
  {
    auto backend = open_backend(dir / "data");
    EXPECT_EQ(backend->backend_kind(), "service");
    EXPECT_EQ(threads_named("quarnel-svc"), 4u);
    EXPECT_EQ(backend->data_dir(), (dir / "data").string());
    EXPECT_EQ(backend->filter_definitions().size(), 277u);
    EXPECT_EQ(backend->filter_definitions().front().id, "internal.html");
    EXPECT_EQ(backend->crawl_state(), CrawlState::idle);
    EXPECT_EQ(backend->data_revision(), 0u);
    EXPECT_FALSE(backend->mcp_server_status().running);
    EXPECT_TRUE(backend->list_schedules().empty());
    EXPECT_TRUE(backend->list_mirrors().empty());
    EXPECT_TRUE(backend->take_notices().empty());
    EXPECT_FALSE(backend->take_pending_open());
    ASSERT_TRUE(backend->set_pending_open("a", "b"));
    EXPECT_EQ(backend->take_pending_open(), (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_FALSE(backend->take_pending_open());
    backend->simulate_crawl(1000);  // the demonstration's alone
    EXPECT_EQ(backend->crawl_state(), CrawlState::idle);
    backend->shutdown();
  }
  // Dropping the backend hands its runtime to a tear-down that ends soon.
  EXPECT_TRUE(eventually([] { return threads_named("quarnel-svc") == 0; }, 15s, 20ms));
}

TEST(ServiceBackend, AServiceThatCannotOpenIsRenderedAndLeavesNoRuntime) {
  quarnel::testing::TempDir dir;
  ASSERT_TRUE(eventually([] { return threads_named("quarnel-svc") == 0; }, 15s, 20ms));
  const fs::path blocked = dir.write("data", "a file where the folder should be");
  ServiceBackendOptions options;
  options.data_dir = blocked;
  options.query_autostart = false;
  auto built = ServiceBackend::create(options);
  ASSERT_FALSE(built);
  // Said in words with the folder it could not use.
  EXPECT_TRUE(std::regex_match(built.error(), std::regex("(File error|Not found|Not accepted|Could not use .+): .+")))
      << built.error();
  EXPECT_EQ(threads_named("quarnel-svc"), 0u);
}

TEST(ServiceBackend, EveryOperationOnTheLoadedCrawlAnswersWithoutOne) {
  quarnel::testing::TempDir dir;
  auto backend = open_backend(dir / "data");
  const std::string none(kNoCrawlOpen);
  EXPECT_TRUE(backend->list_filters().empty());
  EXPECT_EQ(backend->count_urls({"internal.html", "", std::nullopt}), 0u);
  const GridPage page = backend->query_urls({"internal.html", "", std::nullopt}, 300, 100);
  EXPECT_TRUE(page.rows.empty());
  EXPECT_EQ(page.total, 0u);
  EXPECT_EQ(page.offset, 300u);
  EXPECT_TRUE(backend->list_issues().issues.empty());
  EXPECT_FALSE(backend->crawl_overview());
  EXPECT_TRUE(backend->crawl_uses_rendering());
  EXPECT_FALSE(backend->get_url_details("https://s.test/"));
  EXPECT_TRUE(backend->get_inlinks("https://s.test/").empty());
  EXPECT_FALSE(backend->page_html("https://s.test/", false));
  EXPECT_FALSE(backend->url_detail_panel("https://s.test/"));
  EXPECT_TRUE(backend->directory_tree().empty());
  EXPECT_TRUE(backend->link_graph(10).nodes.empty());
  EXPECT_EQ(backend->broken_links_count(), store::BrokenLinkCounts{});
  EXPECT_EQ(backend->link_opportunities_count(), 0u);
  EXPECT_TRUE(backend->list_imported_sources().empty());
  EXPECT_EQ(backend->imported_counts(), store::ImportCounts{});
  EXPECT_FALSE(backend->priority_column());
  EXPECT_FALSE(backend->log_import_summary());
  EXPECT_FALSE(backend->cards_export_options());
  EXPECT_FALSE(backend->default_cards_export_dir().empty());

  const std::vector<std::pair<const char*, Failable<void>>> failing = {
      {"accept", backend->accept_finding("page_titles.missing", std::nullopt, "")},
      {"unaccept", backend->unaccept_finding("page_titles.missing", std::nullopt)},
      {"delete scenario", backend->delete_scenario("x")},
      {"decide", backend->decide_card_property("u", "k", PropertyDecision::accept)},
  };
  for (const auto& [what, result] : failing) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error(), none) << what;
  }
  EXPECT_EQ(backend->export_tab("internal.all", (dir / "x.csv").string()).error(), none);
  EXPECT_EQ(backend->export_broken_links({}, (dir / "b.csv").string()).error(), none);
  EXPECT_EQ(backend->export_ai_fix_bundle((dir / "a.zip").string()).error(), none);
  EXPECT_EQ(backend->ai_fix_prompt("https://s.test/").error(), none);
  EXPECT_EQ(backend->report({}, core::Format::csv, dir.path().string()).error(), none);
  EXPECT_EQ(backend->import_data("x.csv", "x", std::nullopt, std::nullopt).error(), none);
  EXPECT_EQ(backend->imported_rows({}).error(), none);
  EXPECT_EQ(backend->bot_hit_rows({}).error(), none);
  EXPECT_EQ(backend->build_cards().error(), none);
  EXPECT_EQ(backend->plugin_tabs("x").error(), none);
  backend->delete_imported_source("x");
  backend->set_priority_column(std::nullopt);
  backend->clear_log_import();
  EXPECT_TRUE(backend->take_notices().empty()) << "without a crawl nothing is tried, so nothing fails";
  EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

TEST(ServiceBackend, ErrorTextsNameTheKindOrAreTheChecksOwnText) {
  quarnel::testing::TempDir dir;
  auto backend = open_backend(dir / "data");
  // Service failures: the kind in words of the window's language, a colon
  // and a blank, the engine's sentence; a file the system refused by its name.
  const std::regex rendered(
      "(Not found|Not accepted|Not possible right now|File error|Crawl file error|Network error|Configuration "
      "error|Rendering error|Plug-in error|Internal error): .+|Could not use .+: .+");
  const std::vector<std::pair<const char*, std::string>> service_failures = {
      {"open", backend->open_crawl((dir / "missing.quarnel").string()).error()},
      {"resume", backend->resume_crawl((dir / "missing.quarnel").string()).error()},
      {"rename", backend->rename_crawl((dir / "missing.quarnel").string(), "x").error()},
      {"url list", backend->load_url_list((dir / "missing.txt").string()).error()},
      {"profile", backend->load_profile("no such profile").error()},
      {"compare", backend->compare_crawls("a.quarnel", "b.quarnel").error()},
  };
  for (const auto& [what, text] : service_failures) {
    EXPECT_TRUE(std::regex_match(text, rendered)) << what << ": " << text;
  }
  // A crawl file that is not there: the file and the cause, in the window's words.
  EXPECT_EQ(service_failures[0].second, "Could not use " + (dir / "missing.quarnel").string() + ": it does not exist");
  EXPECT_EQ(service_failures[4].second, "Not found: profile 'no such profile' does not exist");

  // The backend's own checks: the translated text of their key.
  EXPECT_EQ(backend->compare_crawls("same", "same").error(), translate("backend.error.same_crawl").str());
  EXPECT_EQ(backend->compare_crawls("same", "same").error(), "Pick two different crawls");
  MirrorOptions options = MirrorOptions::defaults();
  options.urls = {"", "  "};
  EXPECT_EQ(backend->start_mirror(options).error(), "Enter at least one website address");
  for (const char* url : {" https://s.test/", "HTTPS://s.test/", "ftp://s.test/"}) {
    options.urls = {"https://ok.test/", url};
    EXPECT_EQ(backend->start_mirror(options).error(), "The URL must start with http:// or https://") << url;
  }
  DesktopSettings settings = backend->settings();
  settings.mcp_port = 1023;
  EXPECT_EQ(backend->save_settings(settings).error(), "The MCP port must be between 1024 and 65535");
  EXPECT_TRUE(backend->list_mirrors().empty());
}

// The desktop's own file refused after the shared one took the change: the
// shared part is taken back, and both read as they were, now and at the next
// start; the error names the desktop's file and why.
TEST(ServiceBackend, ASettingsSaveThatFailsHalfwayLeavesBothFilesAsTheyWere) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  auto backend = open_backend(data);
  const DesktopSettings before = backend->settings();
  // A folder with something in it cannot be replaced by the desktop's file.
  fs::remove(data / "gui-settings.json");
  fs::create_directories(data / "gui-settings.json" / "in-the-way");
  DesktopSettings changed = before;
  changed.theme = ThemeMode::Dark;
  changed.cli_enabled = !before.cli_enabled;
  changed.mcp_port = 9123;
  const auto saved = backend->save_settings(changed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "The settings could not be saved to " + (data / "gui-settings.json").string() +
                               ": it is a folder. The setting stays as it was.");
  EXPECT_EQ(backend->settings(), before);
  backend->shutdown();
  backend.reset();
  fs::remove_all(data / "gui-settings.json");
  EXPECT_EQ(open_backend(data)->settings(), before);
}

TEST(ServiceBackend, SettingsJoinTheDesktopAndTheSharedRecords) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  auto backend = open_backend(dir / "data");
  DesktopSettings settings = backend->settings();
  EXPECT_EQ(settings.data_dir, (dir / "data").string());
  EXPECT_EQ(settings.mcp_port, 8765);
  EXPECT_FALSE(settings.mcp_enabled);
  EXPECT_EQ(settings.theme, ThemeMode::System);
  // Read once, the token is made and stored; read again it is the same.
  ASSERT_TRUE(std::regex_match(settings.mcp_token, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(backend->settings().mcp_token, settings.mcp_token);
  EXPECT_NE(slurp(dir / "data" / "settings.json").find(settings.mcp_token), std::string::npos);

  settings.mcp_port = 1024;
  settings.mcp_import_dir = "   ";
  settings.theme = ThemeMode::Dark;
  settings.recent_urls = {"https://s.test/"};
  settings.autosave = false;
  settings.data_dir = "  ";  // no data-directory change
  ASSERT_TRUE(backend->save_settings(settings));
  DesktopSettings read = backend->settings();
  EXPECT_EQ(read.mcp_port, 1024);
  EXPECT_FALSE(read.mcp_import_dir);
  EXPECT_EQ(read.theme, ThemeMode::Dark);
  EXPECT_FALSE(read.autosave);
  EXPECT_EQ(read.data_dir, (dir / "data").string());
  EXPECT_NE(slurp(dir / "data" / "gui-settings.json").find("\"autosave\": false"), std::string::npos);

  // Light clears the shared theme path, Custom with a path sets it.
  read.theme = ThemeMode::Custom;
  read.custom_theme_path = "/themes/mine.json";
  ASSERT_TRUE(backend->save_settings(read));
  EXPECT_NE(slurp(dir / "data" / "settings.json").find("/themes/mine.json"), std::string::npos);
  read.theme = ThemeMode::Light;
  ASSERT_TRUE(backend->save_settings(read));
  EXPECT_EQ(slurp(dir / "data" / "settings.json").find("/themes/mine.json"), std::string::npos);

  // A data folder typed with the home marker moves the pointer for the next start.
  read.data_dir = "~/elsewhere";
  ASSERT_TRUE(backend->save_settings(read));
  EXPECT_EQ(backend->data_dir(), (dir / "data").string());
}

// The files and folders typed in the window's forms are kept full, from the
// folder the window runs in and with the home marker read, so that a window
// started elsewhere, serve and the console find the same ones.
TEST(ServiceBackend, PathsTypedInTheWindowAreKeptFull) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  fs::create_directories(dir / "typed");
  const service::testing::ScopedWorkingFolder typed(dir / "typed");
  auto backend = open_backend(dir / "data");
  struct Case {
    std::string typed;
    fs::path kept;
  };
  for (const Case& c : {Case{"themes/mine.json", dir / "typed" / "themes" / "mine.json"},
                        Case{"~/mine.json", dir / "mine.json"}, Case{"/themes/mine.json", "/themes/mine.json"}}) {
    DesktopSettings settings = backend->settings();
    settings.theme = ThemeMode::Custom;
    settings.custom_theme_path = c.typed;
    ASSERT_TRUE(backend->save_settings(settings)) << c.typed;
    EXPECT_EQ(backend->settings().custom_theme_path, c.kept.string()) << c.typed;
    EXPECT_EQ(service::GuiSettings::load(dir / "data").custom_theme_path, c.kept.string()) << c.typed;
  }

  // The download form: the folder and the cookies file alike.
  dir.write("cookies.txt", "# Netscape HTTP Cookie File\n");
  MirrorOptions options = MirrorOptions::defaults();
  options.urls = {"http://127.0.0.1:9/"};
  options.directory_prefix = "~/copy";
  options.load_cookies = " ~/cookies.txt ";
  auto id = backend->start_mirror(options);
  ASSERT_TRUE(id) << id.error();
  const std::string jobs = slurp(dir / "data" / "mirrors.json");
  EXPECT_NE(jobs.find("\"directory_prefix\": \"" + (dir / "copy").string() + "\""), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("\"load_cookies\": \"" + (dir / "cookies.txt").string() + "\""), std::string::npos) << jobs;
  backend->cancel_mirror(*id);
  ASSERT_TRUE(eventually([&] { return !backend->list_mirrors().empty() && backend->list_mirrors()[0].state != 1; }));
  backend->shutdown();
}

// The schedule form's exports go into {data dir}/exports/{crawl}, kept
// from the data directory: a copy of the whole folder exports into its own.
TEST(ServiceBackend, AScheduleFormsExportFolderIsTheCopysInACopyOfTheDataDirectory) {
  quarnel::testing::TempDir dir;
  {
    auto backend = open_backend(dir / "data");
    NewSchedule form;
    form.name = "nightly";
    form.url = "http://127.0.0.1:9/";
    form.cadence = cadence::Daily{"03:00"};
    form.export_choice = ScheduleExportChoice::csv_internal;
    ASSERT_EQ(backend->add_schedule(form), std::nullopt);
    backend->shutdown();
  }
  const std::string kept = slurp(dir / "data" / "settings.json");
  EXPECT_NE(kept.find("\"" + (dir / "data" / "exports" / "{crawl}").string() + "\""), std::string::npos) << kept;
  fs::copy(dir / "data", dir / "copy", fs::copy_options::recursive);
  fs::remove_all(dir / "data");
  const service::Service copy = service::testing::open_or_die(service::testing::small_options(dir / "copy"));
  ASSERT_EQ(copy.list_schedules().size(), 1u);
  ASSERT_EQ(copy.list_schedules()[0].exports.size(), 1u);
  EXPECT_EQ(copy.list_schedules()[0].exports[0].dir, (dir / "copy" / "exports" / "{crawl}").string());
}

// A schedule or a download an older version kept with a relative folder:
// the window does not make it full from its own folder (an edit, a resume),
// it says which path and what to do, and writes nothing there.
TEST(ServiceBackend, AFolderKeptRelativeIsNotTakenFromTheWindowsFolder) {
  quarnel::testing::TempDir dir;
  fs::create_directories(dir / "window");
  const service::testing::ScopedWorkingFolder window(dir / "window");
  {
    service::Service older = service::testing::open_or_die(service::testing::small_options(dir / "data"));
    service::Schedule kept;
    kept.id = "kept1";
    kept.name = "kept";
    kept.spec = service::EveryHoursSpec{6};
    service::MirrorAction download;
    download.options.urls = {"http://127.0.0.1:9/"};
    download.options.directory_prefix = "site-copy";
    kept.action = download;
    ASSERT_TRUE(older.modify_settings([&](service::Settings& s) { s.schedules.push_back(kept); }));
    older.with_mirror_jobs([](std::vector<service::MirrorJob>& jobs) {
      service::MirrorJob job;
      job.id = "job1";
      job.options.urls = {"http://127.0.0.1:9/"};
      job.options.directory_prefix = "site-copy";
      job.status = service::MirrorJobStatus::interrupted;
      jobs.push_back(std::move(job));
    });
    older.save_mirror_registry();
  }
  auto backend = open_backend(dir / "data");
  ScheduleEdit edit;
  edit.name = "renamed";
  EXPECT_EQ(backend->edit_schedule("kept1", edit).value_or(""),
            "Not accepted: the download folder site-copy is not a full path: add the schedule again from the "
            "folder it was typed in");
  ASSERT_TRUE(eventually([&] { return backend->list_mirrors().size() == 1; }));
  auto resumed = backend->resume_mirror("job1");
  ASSERT_FALSE(resumed);
  EXPECT_EQ(resumed.error(),
            "Not accepted: the download folder site-copy is not a full path: start the download again from its "
            "folder");
  backend->shutdown();
  EXPECT_TRUE(fs::is_empty(dir / "window"));
}

// Two windows on one data directory: a settings save of one does not take
// back what the other saved (its theme, here) from the desktop's file.
TEST(ServiceBackend, TwoWindowsKeepEachOthersDesktopSettings) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  auto first = open_backend(dir / "data");
  auto second = open_backend(dir / "data");
  DesktopSettings one = first->settings();
  one.theme = ThemeMode::Dark;
  ASSERT_TRUE(first->save_settings(one));
  DesktopSettings two = second->settings();
  two.autosave = false;
  ASSERT_TRUE(second->save_settings(two));
  const service::GuiSettings saved = service::GuiSettings::load(dir / "data");
  EXPECT_EQ(saved.theme, service::GuiTheme::Dark);
  EXPECT_FALSE(saved.autosave);
  first->shutdown();
  second->shutdown();
  EXPECT_EQ(service::GuiSettings::load(dir / "data"), saved);
}

// A gui-settings.json that cannot be read while the window runs (a folder
// in its place here, as permissions do not hold for every user): the window
// keeps the settings it holds, the last good copy, and says so once; once
// the file reads again, the window follows it.
TEST(ServiceBackend, ADesktopSettingsFileThatCannotBeReadKeepsTheLastGoodCopy) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  const fs::path file = data / "gui-settings.json";
  auto backend = open_backend(data);
  DesktopSettings changed = backend->settings();
  changed.autosave = false;
  changed.theme = ThemeMode::Dark;
  ASSERT_TRUE(backend->save_settings(changed));
  (void)backend->take_notices();
  const auto told = [&] {
    std::size_t count = 0;
    for (const Notice& notice : backend->take_notices()) {
      if (notice.warning && notice.text == "The desktop settings file cannot be read; the settings in use stay as "
                                          "they are: " + file.string() + " is a folder, not a file") {
        ++count;
      }
    }
    return count;
  };

  fs::remove(file);
  fs::create_directories(file / "in-the-way");
  backend->remove_schedule("none");  // the schedules change: the window looks at its files again
  EXPECT_EQ(told(), 1u);
  EXPECT_FALSE(backend->settings().autosave);
  EXPECT_EQ(backend->settings().theme, ThemeMode::Dark);
  backend->remove_schedule("none");
  EXPECT_EQ(told(), 0u) << "told once for one version of the file";

  fs::remove_all(file);
  dir.write("data/gui-settings.json", R"({"autosave": true, "theme": "Dark"})");
  backend->remove_schedule("none");
  EXPECT_TRUE(backend->settings().autosave);
  backend->shutdown();
}

// A window's settings screen read the settings when it opened; meanwhile
// another window switched the console and the MCP server on and the
// console gave MCP an import folder. The screen's next change (a switch of
// the desktop's own) stores that change alone: the others all stay.
TEST(ServiceBackend, ASettingsSaveStoresOnlyWhatItsChangeChanged) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  auto first = open_backend(data);
  auto second = open_backend(data);
  const DesktopSettings screen_read = first->settings();

  const DesktopSettings other_read = second->settings();
  DesktopSettings other = other_read;
  other.cli_enabled = true;
  other.mcp_enabled = true;
  other.mcp_port = 9123;
  other.autosave = false;
  ASSERT_TRUE(second->save_settings(other, other_read));
  {
    service::Service console = service::testing::open_or_die(service::testing::small_options(data));
    service::SettingsPatch patch;
    patch.mcp_import_dir = std::optional<std::optional<std::string>>(std::string("/imports"));
    ASSERT_TRUE(console.update_settings(patch));
  }

  DesktopSettings changed = screen_read;
  changed.confirm_on_quit = false;
  ASSERT_TRUE(first->save_settings(changed, screen_read));
  const auto shared = service::try_read_settings(data);
  ASSERT_TRUE(shared);
  EXPECT_TRUE(shared->cli.enabled);
  EXPECT_TRUE(shared->mcp.enabled);
  EXPECT_EQ(shared->mcp.port, 9123);
  EXPECT_EQ(shared->mcp.import_dir, "/imports");
  const service::GuiSettings own = service::GuiSettings::load(data);
  EXPECT_FALSE(own.confirm_on_quit);
  EXPECT_FALSE(own.autosave);
  // The window that saved reads them all.
  const DesktopSettings now = first->settings();
  EXPECT_TRUE(now.cli_enabled);
  EXPECT_EQ(now.mcp_import_dir, "/imports");
  EXPECT_FALSE(now.confirm_on_quit);
  first->shutdown();
  second->shutdown();
}

// A window closed while the program is at its limit of threads: its
// runtime cannot be retired on a thread of its own, so it is retired at
// once, and the program's end waits for nothing that never started.
TEST(ServiceBackend, ARuntimeThatCannotRetireOnAThreadRetiresAtOnce) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  auto backend = open_backend(dir / "data");
  backend->shutdown();
  {
    core::async::FailedThreadStarts refused("the retiring service runtime");
    backend.reset();
    EXPECT_EQ(refused.failed(), 1u);
  }
  EXPECT_TRUE(ServiceBackend::wait_for_retired_runtimes(std::chrono::seconds(1)));
  EXPECT_EQ(threads_named("quarnel-svc"), 0u);
}

// Files of records that did not read whole are kept, and the window says
// so at its start instead of showing defaults without a word.
TEST(ServiceBackend, FilesThatDidNotReadWholeAreNamedInNotices) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  dir.write("data/settings.json", R"({"theme": "HighContrast"})");
  dir.write("data/gui-settings.json", R"({"autosave": fal)");
  auto backend = open_backend(dir / "data");
  std::string texts;
  for (const Notice& notice : backend->take_notices()) {
    if (notice.warning) texts += notice.text + "\n";
  }
  EXPECT_NE(texts.find((dir / "data" / "settings.json").string() + ": theme is invalid ("), std::string::npos) << texts;
  EXPECT_NE(texts.find((dir / "data" / "gui-settings.json").string() + " is invalid ("), std::string::npos) << texts;
  EXPECT_NE(texts.find("kept as gui-settings.json.broken"), std::string::npos) << texts;
  backend->shutdown();
}

// A log beside a crawl that is not its own (another crawl's, left by its
// killed run with its run lock file), set aside as the window opens the
// crawl, is named in the window's notices.
TEST(ServiceBackend, AFileSetAsideBesideACrawlIsNamedInNotices) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  fs::create_directories(dir / "data" / "crawls");
  const fs::path path = dir / "data" / "crawls" / "site.quarnel";
  {
    auto file = store::CrawlFile::create(path, core::default_crawl_config());
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_TRUE((*file)->close());
  }
  const fs::path other = dir / "other.quarnel";
  {
    auto file = store::CrawlFile::create(other, core::default_crawl_config());
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::running));
    ASSERT_TRUE((*file)->set_elapsed_secs(9));
    ASSERT_TRUE(store::RunLock::acquire(other, (*file)->uid()));
    fs::copy_file(store::side_file(other, "-wal"), store::side_file(path, "-wal"));
    fs::copy_file(store::run_lock_path(other), store::run_lock_path(path), fs::copy_options::overwrite_existing);
    // The other crawl's plug-in store too, in place of this crawl's.
    auto plugins = service::PluginData::open(store::side_file(path, "-plugins.db"),
                                             service::PluginStoreOwner{path, (*file)->uid()});
    ASSERT_TRUE(plugins) << plugins.error().to_string();
    ASSERT_TRUE((*file)->close());
  }
  // Told in the window's language, each file as what it was.
  const std::string previous = current_locale();
  ASSERT_TRUE(set_current_locale("de"));
  auto backend = open_backend(dir / "data");
  (void)backend->take_notices();
  ASSERT_TRUE(backend->open_crawl(path.string()));
  std::string texts;
  for (const Notice& notice : backend->take_notices()) {
    if (notice.warning) texts += notice.text + "\n";
  }
  set_current_locale(previous);
  EXPECT_NE(texts.find(path.string() + "-wal war das Write-Ahead-Log eines anderen Crawls als " + path.string() +
                       ": Es wurde nicht darauf angewendet und wird als " + path.string() + "-wal.foreign aufbewahrt"),
            std::string::npos)
      << texts;
  EXPECT_TRUE(fs::exists(path.string() + "-wal.foreign"));
  EXPECT_NE(texts.find(path.string() + "-plugins.db ist der Plugin-Speicher eines anderen Crawls als " + path.string() +
                       ": Er wird als " + path.string() + "-plugins.db.foreign aufbewahrt"),
            std::string::npos)
      << texts;
  EXPECT_EQ(texts.find(" is kept as "), std::string::npos) << "no English inside: " << texts;
  EXPECT_TRUE(fs::exists(path.string() + "-plugins.db.foreign"));
  backend->shutdown();
}

// A reset ends with a fresh gui-settings.json: when the old one cannot be
// replaced (a folder with something in it, which stops root as well) the
// reset says so instead of reporting success; once the file can be written
// the reset works and leaves the desktop's defaults on disk.
TEST(ServiceBackend, AResetFailsWhenItsDesktopSettingsCannotBeSaved) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const std::filesystem::path data = dir / "data";
  auto backend = open_backend(data);
  DesktopSettings settings = backend->settings();
  settings.theme = ThemeMode::Dark;
  settings.recent_urls = {"https://s.test/"};
  ASSERT_TRUE(backend->save_settings(settings));
  const std::filesystem::path taken = data / "gui-settings.json";
  std::filesystem::remove(taken);
  std::filesystem::create_directories(taken / "in-the-way");
  const auto failed = backend->reset_data();
  ASSERT_FALSE(failed) << "the reset reported success";
  EXPECT_FALSE(failed.error().empty());

  std::filesystem::remove_all(taken);
  ASSERT_TRUE(backend->reset_data());
  EXPECT_EQ(service::GuiSettings::load(data), service::GuiSettings{});
  EXPECT_TRUE(std::filesystem::exists(data / "gui-settings.json"));
  EXPECT_TRUE(backend->settings().recent_urls.empty());
}

// One MCP request over loopback; the reply's status and body.
quarnel::testing::CurlReply post_initialize(const std::string& url, const std::string& token) {
  quarnel::testing::CurlClient client;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json, text/event-stream");
  const std::string auth = "Authorization: Bearer " + token;
  if (!token.empty()) headers = curl_slist_append(headers, auth.c_str());
  static const char* kBody =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"test","version":"0"}}})";
  client.set(CURLOPT_HTTPHEADER, headers).set(CURLOPT_POSTFIELDS, kBody).set(CURLOPT_TIMEOUT, 10L);
  auto reply = client.get(url);
  curl_slist_free_all(headers);
  return reply;
}

TEST(ServiceBackend, TheMcpServerStartsAnswersWithItsTokenAndStops) {
  quarnel::testing::TempDir dir;
  auto backend = open_backend(dir / "data");
  DesktopSettings settings = backend->settings();
  settings.mcp_port = quarnel::testing::free_port();
  ASSERT_TRUE(backend->save_settings(settings));

  auto started = backend->start_mcp_server();
  ASSERT_TRUE(started) << started.error();
  const std::string url = "http://127.0.0.1:" + std::to_string(settings.mcp_port) + "/mcp";
  EXPECT_EQ(*started, (McpServerStatus{url, std::nullopt, true}));
  EXPECT_EQ(backend->mcp_server_status(), *started);
  const std::string token = backend->settings().mcp_token;
  const auto answered = post_initialize(url, token);
  EXPECT_EQ(answered.status, 200) << answered.body;
  EXPECT_NE(answered.body.find("\"serverInfo\""), std::string::npos) << answered.body;
  EXPECT_EQ(post_initialize(url, "").status, 401);
  EXPECT_EQ(post_initialize(url, std::string(64, '0')).status, 401);

  // A new token holds from the next request on, with no restart: the old
  // one is refused from then on.
  auto renewed = backend->regenerate_mcp_token();
  ASSERT_TRUE(renewed);
  EXPECT_NE(*renewed, token);
  EXPECT_EQ(post_initialize(url, token).status, 401);
  EXPECT_EQ(post_initialize(url, *renewed).status, 200);

  // The snippets come from the server's builder, with the running address and the token.
  const auto snippets = backend->mcp_client_snippets();
  ASSERT_EQ(snippets.size(), 28u);
  EXPECT_NE(snippets[0].text.find(url), std::string::npos);
  EXPECT_NE(snippets[0].text.find("Bearer " + *renewed), std::string::npos);
  EXPECT_EQ(snippets[27].kind, McpSnippetKind::check);

  // A port change while it runs is told once and applies at the next start.
  settings = backend->settings();
  settings.mcp_port = quarnel::testing::free_port();
  ASSERT_TRUE(backend->save_settings(settings));
  const auto notices = backend->take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (Notice{false, "The new MCP port applies after you turn the server off and on again."}));
  EXPECT_EQ(backend->mcp_server_status().address, url);

  backend->stop_mcp_server();
  EXPECT_EQ(backend->mcp_server_status(), McpServerStatus{});
  EXPECT_TRUE(eventually([&] { return post_initialize(url, *renewed).code != CURLE_OK; }, 10s, 50ms));
}

TEST(ServiceBackend, AStartWhileTheMcpServerRunsRestartsItOnTheSamePort) {
  quarnel::testing::TempDir dir;
  auto backend = open_backend(dir / "data");
  DesktopSettings settings = backend->settings();
  settings.mcp_port = quarnel::testing::free_port();
  ASSERT_TRUE(backend->save_settings(settings));
  ASSERT_TRUE(backend->start_mcp_server());
  // The running server has stopped and given its port back before the new one binds it.
  auto restarted = backend->start_mcp_server();
  ASSERT_TRUE(restarted) << restarted.error();
  EXPECT_TRUE(restarted->running);
  const std::string url = "http://127.0.0.1:" + std::to_string(settings.mcp_port) + "/mcp";
  EXPECT_EQ(post_initialize(url, backend->settings().mcp_token).status, 200);
  backend->stop_mcp_server();
}

TEST(ServiceBackend, AnMcpPortInUseFailsTheStartAndTheAutomaticStartTellsIt) {
  quarnel::testing::TempDir dir;
  quarnel::testing::FixtureServer taken;  // holds the port
  const std::uint16_t port = taken.port();
  {
    auto backend = open_backend(dir / "data");
    DesktopSettings settings = backend->settings();
    settings.mcp_port = port;
    settings.mcp_enabled = true;
    ASSERT_TRUE(backend->save_settings(settings));
    auto failed = backend->start_mcp_server();
    ASSERT_FALSE(failed);
    const McpServerStatus status = backend->mcp_server_status();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.error, failed.error());
    // The snippets then show the configured port on loopback.
    EXPECT_NE(backend->mcp_client_snippets()[0].text.find("http://127.0.0.1:" + std::to_string(port) + "/mcp"),
              std::string::npos);
    backend->shutdown();
  }
  auto reopened = open_backend(dir / "data");
  std::vector<Notice> notices;
  ASSERT_TRUE(eventually([&] {
    for (auto& n : reopened->take_notices()) notices.push_back(std::move(n));
    return !notices.empty();
  }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].error);
  EXPECT_TRUE(notices[0].text.starts_with("MCP server did not start: ")) << notices[0].text;
  reopened->shutdown();
}

}  // namespace
}  // namespace quarnel::app
