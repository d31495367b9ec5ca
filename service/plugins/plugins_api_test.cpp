// The service's plug-in operations with the real host: the examples of a
// new data directory, the switches kept in settings.json (an automatic
// disable among them), reloads, and each crawl's data store.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/json/json.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

std::vector<std::string> ids(const Service& s) {
  std::vector<std::string> out;
  for (const auto& info : s.list_plugins()) out.push_back(info.id + (info.enabled ? "" : " (off)"));
  return out;
}

TEST(ServicePlugins, ANewDataDirectoryRunsTheExamples) {
  TempDir dir;
  {
    Service service = open_or_die(small_options(dir / "data"));
    EXPECT_EQ(ids(service), (std::vector<std::string>{"eeat", "heading_structure", "thin_content_by_template"}));
    EXPECT_EQ(service.plugins_dir(), dir / "data" / "plugins");
    EXPECT_FALSE(fs::exists(dir / "data" / "plugin-state" / "plugins.json"));
  }
  // A deleted example stays deleted; a deleted folder brings all back.
  fs::remove(dir / "data" / "plugins" / "heading_structure.rhai");
  {
    Service service = open_or_die(small_options(dir / "data"));
    EXPECT_EQ(ids(service).size(), 2u);
  }
  fs::remove_all(dir / "data" / "plugins");
  Service service = open_or_die(small_options(dir / "data"));
  EXPECT_EQ(ids(service).size(), 3u);
}

TEST(ServicePlugins, SwitchesAreKeptInTheSettings) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(service.disable_plugin("eeat"));
  ASSERT_TRUE(service.disable_plugin("eeat"));
  EXPECT_EQ(service.settings().disabled_plugins, (std::vector<std::string>{"eeat"}));
  EXPECT_FALSE(fs::exists(dir / "data" / "plugin-state" / "plugins.json"));
  EXPECT_EQ(ids(service)[0], "eeat (off)");
  auto missing = service.disable_plugin("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, "plugin 'nope' is not loaded");
  EXPECT_EQ(service.settings().disabled_plugins, (std::vector<std::string>{"eeat"}));
  // A reload that brings the file back enabled is brought in line again.
  std::ofstream(dir / "data" / "plugins" / "eeat_checker.rhai", std::ios::app) << "\n// edited\n";
  fs::last_write_time(dir / "data" / "plugins" / "eeat_checker.rhai",
                      fs::last_write_time(dir / "data" / "plugins" / "eeat_checker.rhai") + std::chrono::seconds(2));
  PluginReload reload = service.reload_plugins();
  EXPECT_EQ(reload.loaded.size(), 1u);
  EXPECT_EQ(ids(service)[0], "eeat (off)");
  ASSERT_TRUE(service.enable_plugin("eeat"));
  EXPECT_TRUE(service.settings().disabled_plugins.empty());
}

TEST(ServicePlugins, TheSettingsListBeatsPluginsJsonAtStart) {
  TempDir dir;
  { Service first = open_or_die(small_options(dir / "data")); }
  dir.write("data/settings.json", R"({"disabled_plugins": ["heading_structure", "heading_structure"]})");
  dir.write("data/plugin-state/plugins.json", R"({"disabled": [1, "eeat"]})");
  Service service = open_or_die(small_options(dir / "data"));
  EXPECT_EQ(ids(service), (std::vector<std::string>{"eeat", "heading_structure (off)", "thin_content_by_template"}));
  ASSERT_TRUE(service.enable_plugin("heading_structure"));
  EXPECT_TRUE(service.settings().disabled_plugins.empty());
}

// A plug-in switched off for failing again and again is off in the
// settings too: the next start (every console command is one) loads it off,
// and only switching it on brings it back.
TEST(ServicePlugins, AnAutomaticDisableSurvivesARestart) {
  TempDir dir;
  dir.write("data/plugins/failing.rhai", "//! id = \"failing\"\n//! name = \"Failing\"\n"
                                          "fn on_page(page) { throw \"no\"; }\n");
  {
    Service service = open_or_die(small_options(dir / "data"));
    core::PageRecord page;
    page.url = "https://s.test/";
    for (int i = 0; i < 20; ++i) (void)service.plugin_host()->page_pass(page, core::CrawlConfig{});
    EXPECT_EQ(service.settings().disabled_plugins, (std::vector<std::string>{"failing"}));
  }
  Service again = open_or_die(small_options(dir / "data"));
  const auto infos = again.list_plugins();
  auto failing = std::find_if(infos.begin(), infos.end(), [](const auto& info) { return info.id == "failing"; });
  ASSERT_NE(failing, infos.end());
  EXPECT_FALSE(failing->enabled);
  ASSERT_TRUE(again.enable_plugin("failing"));
  EXPECT_TRUE(again.settings().disabled_plugins.empty());
}

// Two programs on one data directory: a plug-in the other switched off (by
// hand or automatically) is off here as soon as this one reads the
// settings again, and on again when the other switches it on.
TEST(ServicePlugins, ARunningProgramFollowsTheOtherProgramsSwitches) {
  TempDir dir;
  Service window = open_or_die(small_options(dir / "data"));
  Service console = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(console.disable_plugin("eeat"));
  // Another save's re-read takes it in, as a plain re-read does.
  ASSERT_TRUE(window.modify_settings([](Settings& s) { s.language = "de"; }));
  EXPECT_EQ(ids(window)[0], "eeat (off)");
  ASSERT_TRUE(console.enable_plugin("eeat"));
  fs::last_write_time(dir / "data" / "settings.json",
                      fs::last_write_time(dir / "data" / "settings.json") + std::chrono::seconds(2));
  EXPECT_TRUE(window.refresh_settings());
  EXPECT_EQ(ids(window)[0], "eeat");
}

TEST(ServicePlugins, EachOpenCrawlHasItsDataStore) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  const fs::path file = dir / "data" / "crawls" / "site.quarnel";
  auto created = store::CrawlFile::create(file, core::CrawlConfig{});
  ASSERT_TRUE(created);
  auto crawl = service.register_open_crawl(file, *created);
  ASSERT_TRUE(crawl) << crawl.error().message;
  EXPECT_EQ((*crawl)->plugin_data->file(), dir / "data" / "crawls" / "site.quarnel-plugins.db");
  EXPECT_TRUE(fs::exists(dir / "data" / "crawls" / "site.quarnel-plugins.db"));
  // A tab of a plug-in over the open crawl; refusals name the plug-in.
  auto tab = block_on(service, service.plugin_tab((*crawl)->id, "heading_structure"));
  ASSERT_TRUE(tab) << tab.error().message;
  EXPECT_EQ(core::json::serialize(*tab), R"({"plugin_id":"heading_structure","title":"Headings","headers":["URL","H1","H2","Problems"],"rows":[]})");
  auto none = block_on(service, service.plugin_tab((*crawl)->id, "nope"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ServiceErrorKind::NotFound);
  ASSERT_TRUE(service.disable_plugin("eeat"));
  auto off = block_on(service, service.plugin_tab((*crawl)->id, "eeat"));
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().message, "plugin 'eeat' is disabled");
}

}  // namespace
}  // namespace quarnel::service
