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
  for (const char* text : {R"({"theme": "dark"})", R"({"autosave": false, "autosave": true})",
                           "\xEF\xBB\xBF{}", R"({"custom_theme_path": 3})"}) {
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
