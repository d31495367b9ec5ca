#include "service/settings/gui_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

TEST(GuiSettingsFile, DefaultsForMissingOrInvalidFiles) {
  TempDir dir;
  GuiSettings defaults = GuiSettings::load(dir.path());
  EXPECT_EQ(defaults.theme, GuiTheme::System);
  EXPECT_TRUE(defaults.use_system_chrome && defaults.autosave && defaults.confirm_on_quit);
  EXPECT_TRUE(defaults.default_config.store_html);
  EXPECT_TRUE(defaults.recent_urls.empty());
  // A file that does not read is kept aside, not left for the next save to
  // replace: the recent URLs and the default configuration in it stay.
  for (const char* text : {R"({"autosave": false, "autosave": true})", "\xEF\xBB\xBF{}", R"({"theme": dark})"}) {
    dir.write("gui-settings.json", text);
    EXPECT_EQ(GuiSettings::load(dir.path()), GuiSettings{}) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "gui-settings.json"));
    EXPECT_EQ(testing::slurp(dir / "gui-settings.json.broken"), text);
  }
  dir.write("gui-settings.json", R"({"autosave": false})");
  GuiSettings partial = GuiSettings::load(dir.path());
  EXPECT_FALSE(partial.autosave);
  partial.autosave = true;
  EXPECT_EQ(partial, GuiSettings{});
}

TEST(GuiSettingsFile, SavesThroughItsTemporaryFilePrivately) {
  TempDir dir;
  GuiSettings s;
  s.theme = GuiTheme::Custom;
  s.custom_theme_path = "/themes/a.json";
  ASSERT_TRUE(s.save(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir / "gui-settings.json.tmp"));
  const std::string text = testing::slurp(dir / "gui-settings.json");
  EXPECT_THAT(text, ::testing::StartsWith("{\n  \"theme\": \"Custom\",\n  \"custom_theme_path\": \"/themes/a.json\""));
  EXPECT_NE(text.back(), '\n');
  struct stat st{};
  ::stat((dir / "gui-settings.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(GuiSettings::load(dir.path()), s);
  EXPECT_FALSE(s.save(dir / "missing"));
  // A save that fails leaves no temporary file behind.
  std::filesystem::remove(dir / "gui-settings.json");
  std::filesystem::create_directories(dir / "gui-settings.json" / "in-the-way");
  EXPECT_FALSE(s.save(dir.path()));
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

// Two windows on one data directory: each save brings in only what its
// window changed, so neither reverts the other's theme, default crawl
// settings or recent URLs.
TEST(GuiSettingsFile, TwoWindowsKeepEachOthersChanges) {
  TempDir dir;
  GuiSettings first;
  first.add_recent_url("https://old.test/");
  ASSERT_TRUE(first.save(dir.path()));
  const GuiSettings first_read = GuiSettings::load(dir.path());
  const GuiSettings second_read = GuiSettings::load(dir.path());
  GuiSettings one = first_read;
  GuiSettings two = second_read;
  one.theme = GuiTheme::Dark;
  one.add_recent_url("https://one.test/");
  one = one.save_changes(dir.path(), first_read).value();
  two.default_config.max_urls = 7;
  two.autosave = false;
  two.add_recent_url("https://two.test/");
  const GuiSettings saved = two.save_changes(dir.path(), second_read).value();
  EXPECT_EQ(GuiSettings::load(dir.path()), saved);
  EXPECT_EQ(saved.theme, GuiTheme::Dark);
  EXPECT_EQ(saved.default_config.max_urls, 7u);
  EXPECT_FALSE(saved.autosave);
  EXPECT_EQ(saved.recent_urls,
            (std::vector<std::string>{"https://two.test/", "https://one.test/", "https://old.test/"}));
  // A URL taken out in one window goes, the other's stay.
  GuiSettings cleared = saved;
  cleared.recent_urls = {"https://two.test/"};
  GuiSettings other = saved;
  other.add_recent_url("https://three.test/");
  ASSERT_TRUE(other.save_changes(dir.path(), saved));
  EXPECT_EQ(cleared.save_changes(dir.path(), saved).value().recent_urls,
            (std::vector<std::string>{"https://three.test/", "https://two.test/"}));
}

// Two windows change the crawl defaults: each save carries the fields and
// custom lists its own change changed, the other window's stay.
TEST(GuiSettingsFile, TwoWindowsKeepEachOthersCrawlDefaults) {
  TempDir dir;
  ASSERT_TRUE(GuiSettings{}.save(dir.path()));
  const GuiSettings read = GuiSettings::load(dir.path());
  GuiSettings one = read;
  one.default_config.custom_searches = {{"price", "EUR", false, true}};
  one.default_config.custom_scripts = {{"s", "1", false}};
  ASSERT_TRUE(one.save_changes(dir.path(), read));
  GuiSettings two = read;
  two.default_config.threads = read.default_config.threads + 2;
  two.default_config.custom_scripts = {};
  two.default_config.custom_scripts.push_back({"mine", "2", true});
  const GuiSettings saved = two.save_changes(dir.path(), read).value();
  EXPECT_EQ(saved.default_config.threads, read.default_config.threads + 2);
  EXPECT_EQ(saved.default_config.custom_searches, one.default_config.custom_searches);
  EXPECT_EQ(saved.default_config.custom_scripts, two.default_config.custom_scripts);
  EXPECT_EQ(GuiSettings::load(dir.path()), saved);
  // Two thresholds, one in each window, and a rewriting rule beside a
  // list of the same record: every one stays.
  GuiSettings three = saved;
  three.default_config.thresholds.title_max_chars = 70;
  three.default_config.url_rewrite.remove_parameters = {"utm_source"};
  ASSERT_TRUE(three.save_changes(dir.path(), saved));
  GuiSettings four = saved;
  four.default_config.thresholds.desc_max_chars = 170;
  four.default_config.url_rewrite.lowercase = true;
  const GuiSettings both = four.save_changes(dir.path(), saved).value();
  EXPECT_EQ(both.default_config.thresholds.title_max_chars, 70u);
  EXPECT_EQ(both.default_config.thresholds.desc_max_chars, 170u);
  EXPECT_EQ(both.default_config.url_rewrite.remove_parameters, std::vector<std::string>{"utm_source"});
  EXPECT_TRUE(both.default_config.url_rewrite.lowercase);
  EXPECT_EQ(both.default_config.custom_searches, one.default_config.custom_searches);
  // A key a newer version wrote into the defaults stays through a change.
  dir.write("gui-settings.json", R"({"default_config": {"threads": 3, "newer": [1]}})");
  const GuiSettings with_newer = GuiSettings::load(dir.path());
  GuiSettings newer_kept = with_newer;
  newer_kept.default_config.threads = 4;
  ASSERT_TRUE(newer_kept.save_changes(dir.path(), GuiSettings::load(dir.path())));
  const core::json::Value stored = core::json::parse(testing::slurp(dir / "gui-settings.json")).value();
  const core::json::Value* config = stored.as_object().find("default_config");
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->as_object().contains("newer"));
  EXPECT_EQ(GuiSettings::load(dir.path()).default_config.threads, 4u);
}

// A value only a newer version reads costs neither the file nor its other
// values: the field takes its default, and the value stays in the file.
TEST(GuiSettingsFile, AValueOnlyANewerVersionReadsIsKept) {
  TempDir dir;
  dir.write("gui-settings.json", R"({"theme": "HighContrast", "custom_theme_path": 3, "recent_urls": ["https://a.test/"]})");
  GuiSettings read = GuiSettings::load(dir.path());
  EXPECT_EQ(read.theme, GuiTheme::System);
  EXPECT_EQ(read.recent_urls, std::vector<std::string>{"https://a.test/"});
  EXPECT_FALSE(std::filesystem::exists(dir / "gui-settings.json.broken"));
  GuiSettings changed = read;
  changed.autosave = false;
  ASSERT_TRUE(changed.save_changes(dir.path(), read));
  const std::string text = testing::slurp(dir / "gui-settings.json");
  EXPECT_THAT(text, ::testing::HasSubstr(R"("theme": "HighContrast")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("custom_theme_path": 3)"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("autosave": false)"));
}

TEST(GuiSettingsFile, RecentUrlsKeepTenNewestFirst) {
  GuiSettings s;
  for (int i = 0; i < 11; ++i) s.add_recent_url("https://s.test/" + std::to_string(i));
  ASSERT_EQ(s.recent_urls.size(), 10u);
  EXPECT_EQ(s.recent_urls.back(), "https://s.test/1");
  s.add_recent_url("https://s.test/5");
  EXPECT_EQ(s.recent_urls.front(), "https://s.test/5");
  EXPECT_EQ(s.recent_urls.size(), 10u);
  s.add_recent_url("");
  EXPECT_EQ(s.recent_urls.front(), "https://s.test/5");
}

}  // namespace
}  // namespace quarnel::service
