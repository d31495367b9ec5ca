/*
 * Opens real services on temporary data directories and checks what opening leaves on disk, in
 * memory and in the plug-in host, then the crawl registry, the event broadcasts and the calls that
 * work on one crawl. Most tests of the opening write files into the directory first, open the
 * service through Opened or open_or_die, and then read the service, the files or the RecordingHost
 * back. Crawls get in by creating a crawl file and registering it under its path. Calls that
 * return unfinished work are run to their end with block_on.
 */
#include "service/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/runtime/block_on.h"
#include "core/export_options/export_ids.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::small_options;

// A plug-in host that records what the opening gives it.
class RecordingHost final : public PluginHost {
 public:
  // These four are written by the calls below and read by the tests once the opening is over.
  // `enabled` keeps the last switch given for a name.
  std::set<std::string> disabled;
  std::filesystem::path state_dir;
  std::map<std::string, bool> enabled;
  int examples_written = 0;

  void set_disabled(std::set<std::string> names) override { disabled = std::move(names); }
  void set_state_dir(const std::filesystem::path& dir) override { state_dir = dir; }
  core::Result<std::vector<PluginFileLoad>, std::error_code> load_plugins_dir(
      const std::filesystem::path&) override {
    return std::vector<PluginFileLoad>{};
  }
  // Counts the calls and also writes a real file, so that a test can check both the number of
  // calls and the folder. An ofstream makes no folders: the file appears only if `dir` is there
  // before the call.
  void write_example_plugins(const std::filesystem::path& dir) override {
    ++examples_written;
    std::ofstream(dir / "eeat_checker.rhai") << "// example";
  }
  plugins::ReloadReport reload() override { return {}; }
  // Three fixed names, which give the service something to switch on and off;
  // PluginSwitchesFollowTheSettings expects one switch for each of them.
  std::vector<std::string> plugin_names() const override { return {"a", "b", "c"}; }
  std::vector<plugins::PluginInfo> list() const override { return {}; }
  core::Result<void, PluginError> set_enabled(const std::string& name, bool on) override {
    enabled[name] = on;
    return {};
  }
  std::vector<plugins::PageHookResult> page_pass(const core::PageRecord&, const core::CrawlConfig&) override {
    return {};
  }
  std::vector<plugins::CrawlHookResult> crawl_complete_pass(store::CrawlReader&, const plugins::StoredColumns*,
                                                            std::stop_token) override {
    return {};
  }
  core::Result<core::json::Value, PluginError> run_tab_hook(const std::string& id,
                                                            store::CrawlReader&) override {
    return core::fail(PluginError{true, plugin_not_loaded_message(id)});
  }
  std::vector<PluginColumnDeclaration> column_declarations() const override { return {}; }
  core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data(
      const std::filesystem::path& crawl_file, const std::optional<std::string>& crawl_uid) override {
    // Hands the work to an inert host, because crawls registered while this host is in use still
    // need a plug-in data object.
    return make_inert_plugin_host({})->open_plugin_data(crawl_file, crawl_uid);
  }
};

// Declared before the Service in each test that uses it, so the service is destroyed first and its
// directory is still there while it shuts down.
struct Opened {
  TempDir dir{"quarnel-service"};
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  ServiceOptions options() {
    ServiceOptions o = small_options(dir / "data");
    // The factory hands out the same host at every opening, which lets its counts run on over two
    // openings in one test.
    o.plugin_host = [h = host](const PluginLimits&) { return h; };
    return o;
  }
};

TEST(ServiceOpen, CreatesTheDataDirectoryLayoutAndNothingElse) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  // The listing is sorted and marks folders with a trailing "/", so one extra or missing entry, or
  // a file where a folder belongs, breaks the comparison with the stored text.
  EXPECT_EQ(testing::tree_listing(dir / "data"),
            testing::slurp(std::string(QUARNEL_SOURCE_DIR) + "/service/testdata/data_dir_after_open.txt"));
  EXPECT_EQ(service.settings().data_dir, (dir / "data").string());
}

TEST(ServiceOpen, GivesThePluginHostItsStateFolderAndExamples) {
  Opened o;
  Service service = open_or_die(o.options());
  EXPECT_EQ(o.host->examples_written, 1);
  EXPECT_TRUE(std::filesystem::exists(o.dir / "data" / "plugins" / "eeat_checker.rhai"));
  EXPECT_EQ(o.host->state_dir, o.dir / "data" / "plugin-state");
  // The host is told the path of its state folder, but opening does not make the folder; a host
  // that only records leaves it absent.
  EXPECT_FALSE(std::filesystem::exists(o.dir / "data" / "plugin-state"));
}

TEST(ServiceOpen, ExamplePluginsOnlyWhenTheOpeningCreatesTheFolder) {
  Opened o;
  { Service first = open_or_die(o.options()); }
  // Takes away the example but leaves the folder. The second opening finds the folder there and
  // must not bring the example back, so the count stays at 1 over both openings.
  std::filesystem::remove(o.dir / "data" / "plugins" / "eeat_checker.rhai");
  Service second = open_or_die(o.options());
  EXPECT_EQ(o.host->examples_written, 1);
  EXPECT_TRUE(std::filesystem::is_empty(o.dir / "data" / "plugins"));
}

TEST(ServiceOpen, AFileInTheWayFailsWithTheSystemsText) {
  TempDir dir;
  // An ordinary file stands where a parent folder would have to be, so the data directory cannot
  // be made below it. The caller gets the system's own text for that, with the kind Io.
  dir.write("blocker", "x");
  auto opened = Service::open(small_options(dir / "blocker" / "data"), nullptr);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, ServiceErrorKind::Io);
  EXPECT_EQ(opened.error().message, std::make_error_code(std::errc::not_a_directory).message());
}

// Which plug-ins are off is one record, the settings' list: a plugins.json
// that an older version left in the state folder has no say.
TEST(ServiceOpen, DisabledPluginsComeFromTheSettingsAlone) {
  // A list with values of mixed types, an empty list and text that is not JSON: whichever is
  // there, the host hears of "c" alone, and the old file keeps its bytes.
  for (const char* text : {R"({"disabled": ["a", 1, null, "b"]})", R"({"disabled": []})", "{not json"}) {
    Opened o;
    o.dir.write("data/plugin-state/plugins.json", text);
    o.dir.write("data/settings.json", R"({"disabled_plugins": ["c"]})");
    Service service = open_or_die(o.options());
    EXPECT_EQ(o.host->disabled, (std::set<std::string>{"c"})) << text;
    EXPECT_EQ(testing::slurp(o.dir / "data" / "plugin-state" / "plugins.json"), text);
  }
}

TEST(ServiceOpen, PluginSwitchesFollowTheSettings) {
  Opened o;
  o.dir.write("data/settings.json", R"({"disabled_plugins": ["b"]})");
  Service service = open_or_die(o.options());
  // The host gets a switch for every plug-in it names, not just for the one in the list: "b" is
  // off, while "a" and "c" are turned on explicitly.
  EXPECT_EQ(o.host->enabled, (std::map<std::string, bool>{{"a", true}, {"b", false}, {"c", true}}));
}

TEST(ServiceOpen, RunningMirrorJobsAreInterruptedInMemoryOnly) {
  Opened o;
  // One job was left running by an earlier process and one had ended. The first must come back as
  // interrupted and the second unchanged.
  const std::string stored = R"([{"id": "j1", "status": "running", "options": {"urls": ["https://a.test/"]},
                                  "started_at": "2026-01-02T03:04:05Z", "progress": [0, 0, 0]},
                                 {"id": "j2", "status": "completed", "options": {},
                                  "started_at": "2026-01-02T03:04:05Z", "progress": [0, 0, 0]}])";
  o.dir.write("data/mirrors.json", stored);
  Service service = open_or_die(o.options());
  auto jobs = service.mirror_jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].status, MirrorJobStatus::interrupted);
  EXPECT_EQ(jobs[0].options.urls, std::vector<std::string>{"https://a.test/"});
  EXPECT_EQ(jobs[1].status, MirrorJobStatus::completed);
  // The file must still hold the very bytes written above, so the new status of j1 lives in memory
  // and opening saves nothing.
  EXPECT_EQ(testing::slurp(o.dir / "data" / "mirrors.json"), stored);
}

TEST(ServiceOpen, MalformedMirrorJobsAreIgnored) {
  // A record that lacks most of its fields and spells its status with a capital, an object in
  // place of the list, and a list holding a number. Each gives an empty registry, and the service
  // still opens.
  for (const char* text : {R"([{"id": "j", "status": "Running"}])", "{}", "[1]"}) {
    Opened o;
    o.dir.write("data/mirrors.json", text);
    Service service = open_or_die(o.options());
    EXPECT_TRUE(service.mirror_jobs().empty()) << text;
  }
}

TEST(ServiceRegistry, LookupsIdsAndCopies) {
  Opened o;
  Service service = open_or_die(o.options());
  auto missing = service.get_crawl("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, "crawl 'nope' is not open (use open_crawl with its path)");

  core::CrawlConfig config;
  // Creates a crawl file, registers it and returns the id the service chose, which is what the
  // checks below compare.
  auto register_file = [&](const std::string& folder, const std::string& name) {
    auto file = store::CrawlFile::create(o.dir / folder / name, config);
    EXPECT_TRUE(file);
    auto crawl = service.register_open_crawl(o.dir / folder / name, *file);
    EXPECT_TRUE(crawl);
    return (*crawl)->id;
  };
  // The id is the file name without its last extension. A second site.quarnel from another folder
  // gets "site-2", and "Site.backup.quarnel" loses only ".quarnel", keeping its inner dot.
  EXPECT_EQ(register_file("x", "site.quarnel"), "site");
  EXPECT_EQ(register_file("y", "site.quarnel"), "site-2");
  EXPECT_EQ(register_file("x", "Site.backup.quarnel"), "Site.backup");
  // The ids come in byte order, not in the order of registration: a capital "S" sorts before a
  // small "s", so the crawl registered last is listed first.
  EXPECT_EQ(service.open_crawl_ids(), (std::vector<std::string>{"Site.backup", "site", "site-2"}));

  // Copies share one inner state, so a crawl registered through the original is found through the
  // copy. Its path comes back in canonical form.
  Service copy = service;
  auto found = copy.get_crawl("site-2");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->path, std::filesystem::canonical(o.dir / "y" / "site.quarnel"));
  // Asking for the crawls folder must give its path even when the folder is gone.
  std::filesystem::remove_all(o.dir / "data" / "crawls");
  EXPECT_EQ(service.crawls_dir(), o.dir / "data" / "crawls");
}

TEST(ServiceEvents, BroadcastToEverySubscriberInOrder) {
  Opened o;
  Service service = open_or_die(o.options());
  service.emit(event::SettingsChanged{});  // nobody listens: dropped
  auto a = service.subscribe();
  auto b = service.subscribe();
  service.emit(event::CrawlOpened{"one"});
  service.emit(event::CrawlClosed{"one"});
  // Each receiver has its own place in the stream: reading through `a` takes nothing from `b`.
  // Both see CrawlOpened first, since SettingsChanged was sent before they subscribed, and find
  // the stream empty after two events.
  for (auto* r : {&a, &b}) {
    auto first = r->try_receive();
    ASSERT_EQ(first.status, decltype(first.status)::value);
    EXPECT_EQ(std::get<event::CrawlOpened>(*first.value).crawl_id, "one");
    EXPECT_TRUE(std::holds_alternative<event::CrawlClosed>(*r->try_receive().value));
    EXPECT_EQ(r->try_receive().status, decltype(first.status)::empty);
  }
}

TEST(ServiceEvents, ALaggingReceiverIsToldHowManyItMissed) {
  Opened o;
  Service service = open_or_die(o.options());
  auto r = service.subscribe();
  // One event more than the 4096 the broadcast holds, so "0" is lost. The receiver first hears
  // that it missed 1, and its next read gives "1", the oldest event still kept.
  for (int i = 0; i < 4097; ++i) service.emit(event::ScheduleStarted{std::to_string(i)});
  auto lagged = r.try_receive();
  EXPECT_EQ(lagged.status, decltype(lagged.status)::lagged);
  EXPECT_EQ(lagged.missed, 1u);
  EXPECT_EQ(std::get<event::ScheduleStarted>(*r.try_receive().value).schedule_id, "1");
}

TEST(ServiceEvents, CrawlEventsNeedAnOpenCrawl) {
  Opened o;
  Service service = open_or_die(o.options());
  auto r = service.subscribe_crawl_events("gone");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "crawl 'gone' is not open (use open_crawl with its path)");
}

TEST(ServiceEvents, DownloadProgressIsThrottledToFivePoints) {
  Opened o;
  Service service = open_or_die(o.options());
  auto r = service.subscribe();
  DownloadThrottle throttle;
  // With a total of 1000 the received bytes are 0, 30, 49, 50, 99 and 101. 0 goes out as the first
  // of its phase, 30 and 49 are less than five points from it, 50 is exactly five away and goes,
  // 99 is 4.9 points from 50 and waits, and 101 goes.
  for (double percent : {0.0, 3.0, 4.9, 5.0, 9.9, 10.1}) {
    service.report_download(throttle, DownloadStatus{true, 1000, std::uint64_t(percent * 10), "download"});
  }
  // The same 101 bytes under another phase: no progress at all, yet it must be sent.
  service.report_download(throttle, DownloadStatus{true, 1000, 101, "unpack"});
  std::vector<std::pair<std::string, std::uint64_t>> sent;
  // Reads until a receive brings no value; the few events sent here are far below the capacity, so
  // that can only mean the stream is empty.
  for (auto e = r.try_receive(); e.value; e = r.try_receive()) {
    const auto& s = std::get<event::BrowserDownload>(*e.value).status;
    sent.emplace_back(s.phase, s.received_bytes);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::uint64_t>>{
                      {"download", 0}, {"download", 50}, {"download", 101}, {"unpack", 101}}));
  EXPECT_EQ(service.download_status()->phase, "unpack");
}

}  // namespace
}  // namespace quarnel::service

namespace quarnel::service {
namespace {

TEST(ServiceCrawlSide, CardExportFolderNamedAfterTheSite) {
  quarnel::testing::TempDir dir;
  // Points HOME into the temporary folder and unsets XDG_CONFIG_HOME, so the result does not
  // depend on the folders of whoever runs the test. Both are set before the service opens and put
  // back after it is gone.
  testing::ScopedEnv home("HOME", dir.path().string());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  // Without a Downloads folder the home folder itself is the base.
  EXPECT_EQ(service.default_cards_export_dir("x1"), dir / "Quarnel" / "crawl-x1");
  std::filesystem::create_directories(dir / "Downloads");
  // The first start address gives its host in small letters and without the port. The second has
  // no scheme, so no host is found in it and the name falls back to "crawl".
  for (auto [start, site] : {std::pair{"https://Shop.test:8443/a", "shop.test"}, std::pair{"shop.test", "crawl"}}) {
    core::CrawlConfig config;
    config.start_urls = {start};
    auto file = store::CrawlFile::create(dir / (std::string(site) + ".quarnel"), config);
    ASSERT_TRUE(file);
    auto crawl = service.register_open_crawl(dir / (std::string(site) + ".quarnel"), *file);
    ASSERT_TRUE(crawl);
    // Each file is named after the expected site, so the id repeats it: the folders end in
    // "shop.test-shop.test" and "crawl-crawl".
    EXPECT_EQ(service.default_cards_export_dir((*crawl)->id), dir / "Downloads" / "Quarnel" / (std::string(site) + "-" + (*crawl)->id));
  }
}

TEST(ServiceCrawlSide, PluginTabErrors) {
  quarnel::testing::TempDir dir;
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  // Neither the crawl nor the plug-in exists here; the error must be about the crawl. Once "c" is
  // registered below, the same call complains of the plug-in instead.
  auto closed = block_on(service, service.plugin_tab("none", "p"));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message, "crawl 'none' is not open (use open_crawl with its path)");
  auto file = store::CrawlFile::create(dir / "c.quarnel", {});
  ASSERT_TRUE(file);
  ASSERT_TRUE(service.register_open_crawl(dir / "c.quarnel", *file));
  auto missing = block_on(service, service.plugin_tab("c", "seo"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, "plugin 'seo' is not loaded");
  // A plug-in error whose first member is false becomes the kind Plugin, unlike the NotFound that
  // a plug-in not loaded gives above.
  EXPECT_EQ(from_plugin_error({false, "plugin 'x' is disabled"}).kind, ServiceErrorKind::Plugin);
}

// A crawl file moved over another's name (the same site crawled again, the
// second file renamed into the first's place) is never shown with the other
// crawl's plug-in columns, read or opened for writing: the store that names
// the other crawl is set aside and the crawl gets its own.
TEST(ServiceCrawlSide, AFileMovedOverAnothersNameGetsNoneOfItsPluginColumns) {
  // Runs everything once for each way of opening, on a fresh directory, as the first pass leaves a
  // store set aside.
  for (const bool reading : {false, true}) {
    SCOPED_TRACE(reading ? "read" : "opened");
    quarnel::testing::TempDir dir;
    Service service = testing::open_or_die(testing::small_options(dir / "data"));
    const auto first = service.crawls_dir() / "site.quarnel";
    const auto second = service.crawls_dir() / "again.quarnel";
    const std::string url = "https://s.test/";
    // Both crawls hold the same address, so the address alone cannot tell whose plug-in columns
    // are whose.
    for (const auto& path : {first, second}) {
      core::CrawlConfig config;
      config.start_urls = {url};
      std::string id;
      {
        auto crawl = service.register_open_crawl(path, testing::make_crawl_file(path, config, {{url}}));
        ASSERT_TRUE(crawl) << crawl.error().message;
        // Only the first crawl records a column. If h1_count shows up after the rename, it can
        // only have come from the first crawl's store.
        if (path == first) (*crawl)->plugin_data->record_columns(url, "headings", core::json::Object{{"h1_count", 1}});
        ASSERT_TRUE((*crawl)->plugin_data->flush_columns());
        // The id is copied out so that the crawl's handle can go at the end of this block, before
        // the crawl is closed.
        id = (*crawl)->id;
      }
      ASSERT_TRUE(block_on(service, service.close_crawl(id)));
    }
    // Only the crawl file moves. The plug-in store written beside site.quarnel stays where it is
    // and now lies next to a file holding the other crawl.
    std::filesystem::rename(second, first);
    auto id = block_on(service, reading ? service.open_crawl_for_reading(first) : service.open_crawl(first));
    ASSERT_TRUE(id) << id.error().message;
    auto details = block_on(service, service.get_url_details(*id, url));
    ASSERT_TRUE(details) << details.error().message;
    EXPECT_TRUE(details->plugin_columns.empty());
    // The store that did not match is renamed, not deleted, so the first crawl's columns are still
    // on disk.
    EXPECT_TRUE(std::filesystem::exists(first.string() + "-plugins.db.foreign")) << "kept, not lost";
  }
}

TEST(ServiceCrawlSide, TabKeysAndStoredStateNames) {
  EXPECT_EQ(core::tab_key(core::Tab::internal), "internal");
  EXPECT_EQ(core::tab_key(core::Tab::logs), "logs");
  // A value outside the enum gives an empty key instead of a failure.
  EXPECT_EQ(core::tab_key(static_cast<core::Tab>(200)), "");
  // The text that leaves the registry empty at opening is refused as a whole by the reader itself,
  // while complete records with small-letter status names are read in their order.
  EXPECT_FALSE(read_mirror_jobs(R"([{"id": "j", "status": "Running"}])"));
  auto names = read_mirror_jobs(
      R"([{"id": "a", "options": {}, "status": "cancelled", "started_at": "2026-01-02T03:04:05Z", "progress": [0, 0, 0]},
          {"id": "b", "options": {}, "status": "failed", "started_at": "2026-01-02T03:04:05Z", "progress": [0, 0, 0]}])");
  ASSERT_TRUE(names);
  EXPECT_EQ((*names)[1].status, MirrorJobStatus::failed);
}

}  // namespace
}  // namespace quarnel::service
