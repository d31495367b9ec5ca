// The window's actions that reach the settings screen: the configuration
// pages, the MCP and background-service sections, and the theme toggle.
#include <gtest/gtest.h>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/root_view.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/screen_test_support.h"
#include "app/screens/settings/settings_screen.h"
#include "app/theme.h"

namespace quarnel::app::screens {
namespace {

TEST(SettingsActions, TheWindowsActionsOpenTheirSections) {
  register_translations();
  set_current_locale("en");
  auto backend = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  QWidget window;
  window.resize(1480, 920);
  auto* root = new QuarnelApp(backend, &window);
  root->resize(1480, 920);
  core::CrawlConfig crawl = core::default_crawl_config();
  crawl.threads = 3;
  std::vector<core::CrawlConfig> applied;
  RootHooks hooks;
  hooks.current_crawl_config = [&] { return crawl; };
  hooks.set_crawl_config = [&](const core::CrawlConfig& config) { applied.push_back(config); };
  root->set_hooks(hooks);
  window.show();
  testing::settle();
  SettingsScreen* screen = root->settings_screen();

  ASSERT_TRUE(root->dispatch(Action::ConfigSection4));
  EXPECT_EQ(root->current_screen(), Screen::Settings);
  EXPECT_EQ(screen->current_section(), SettingsSection::Defaults);
  EXPECT_EQ(screen->config_section_tab(), 4u);
  const auto read = screen->config_dialog()->collect_config();
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value().threads, 3u);  // the crawl screen's configuration, not the defaults

  root->dispatch(Action::OpenMcp);
  EXPECT_EQ(screen->current_section(), SettingsSection::Mcp);
  root->dispatch(Action::OpenBackgroundService);
  EXPECT_EQ(screen->current_section(), SettingsSection::Background);
  EXPECT_TRUE(screen->background_checking());
  testing::settle_until([&] { return screen->background_status().has_value(); });
  root->switch_screen(Screen::Crawl);
  root->dispatch(Action::OpenConfig);
  EXPECT_EQ(screen->config_section_tab(), 0u);

  const bool dark = active_theme_is_dark();
  root->dispatch(Action::ToggleTheme);
  EXPECT_EQ(screen->settings_copy().theme, dark ? ThemeMode::Light : ThemeMode::Dark);
  apply_theme(ThemeMode::Light, std::nullopt);
}

}  // namespace
}  // namespace quarnel::app::screens
