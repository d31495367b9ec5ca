// The window's actions that reach the settings screen: the configuration
// pages open on the crawl screen's configuration and an Apply hands it back,
// the MCP and background-service sections, and the theme toggle.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/settings/settings_screen.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

using testing::find;
using testing::settle;
using testing::settle_until;

// The cast is unchecked, so the id must name a line edit, and an action that opens the
// configuration has to come first so that the dialog exists.
QLineEdit* config_input(SettingsScreen* screen, const char* id) {
  return static_cast<QLineEdit*>(screen->config_dialog()->control(id));
}

// Follows one window through a chain of actions, where each step starts from the state the last
// one left. The thread count marks the source of a configuration: 3, 6, 2 and 11 are all
// different, so a stale form shows up as a wrong number.
TEST(SettingsActions, TheWindowsActionsOpenTheirSections) {
  register_translations();
  set_current_locale("en");
  auto backend = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  QWidget window;
  window.resize(1480, 920);
  // The window is the parent and deletes the app, so there is no delete here.
  auto* root = new QuarnelApp(backend, &window);
  root->resize(1480, 920);
  window.show();
  settle();
  SettingsScreen* screen = root->settings_screen();
  // The crawl screen's configuration differs from the stored defaults.
  root->crawl_screen()->config.threads = 3;

  ASSERT_TRUE(root->dispatch(Action::ConfigSection4));
  EXPECT_EQ(root->current_screen(), Screen::Settings);
  EXPECT_EQ(screen->current_section(), SettingsSection::Defaults);
  EXPECT_EQ(screen->config_section_tab(), 4u);
  // Asserted before value() is read in the next line, since a form that cannot be collected has no
  // configuration to compare.
  ASSERT_TRUE(screen->config_dialog()->collect_config());
  EXPECT_EQ(screen->config_dialog()->collect_config().value().threads, 3u);

  // Apply stores the defaults and hands the configuration to the crawl screen.
  config_input(screen, "cfg-threads")->setText("6");
  QTest::mouseClick(find(screen, "cfg-ok"), Qt::LeftButton);
  settle();
  // One Apply has to reach both places: the crawl screen's configuration and the backend's stored
  // defaults.
  EXPECT_EQ(root->crawl_screen()->config.threads, 6u);
  EXPECT_EQ(backend->settings().default_config.threads, 6u);

  root->dispatch(Action::OpenMcp);
  EXPECT_EQ(screen->current_section(), SettingsSection::Mcp);
  root->dispatch(Action::OpenBackgroundService);
  EXPECT_EQ(screen->current_section(), SettingsSection::Background);
  // Checked before the event loop runs again, while the status request is still open; the wait
  // below then lets the answer arrive.
  EXPECT_TRUE(screen->background_checking());
  settle_until([&] { return screen->background_status().has_value(); });
  root->switch_screen(Screen::Crawl);
  // Differs from the 6 applied earlier, so finding 2 in the form proves it was loaded again from
  // the crawl screen and not from the stored defaults.
  root->crawl_screen()->config.threads = 2;
  root->dispatch(Action::OpenConfig);
  EXPECT_EQ(screen->config_section_tab(), 0u);
  EXPECT_EQ(config_input(screen, "cfg-threads")->text().toStdString(), "2");

  // A hook of the window's own replaces the crawl screen's configuration.
  core::CrawlConfig other = core::default_crawl_config();
  other.threads = 11;
  std::vector<core::CrawlConfig> applied;
  RootHooks hooks;
  // From here on the form is filled through the first hook and Apply goes to the second.
  hooks.current_crawl_config = [&] { return other; };
  hooks.set_crawl_config = [&](const core::CrawlConfig& config) { applied.push_back(config); };
  root->set_hooks(hooks);
  root->dispatch(Action::ConfigSection6);
  EXPECT_EQ(config_input(screen, "cfg-threads")->text().toStdString(), "11");
  QTest::mouseClick(find(screen, "cfg-ok"), Qt::LeftButton);
  settle();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].threads, 11u);
  // Still the 2 set above: with the hook in place, Apply no longer writes to the crawl screen.
  EXPECT_EQ(root->crawl_screen()->config.threads, 2u);

  // Read before the toggle, as the expected theme is the opposite of the one active now.
  const bool dark = active_theme_is_dark();
  root->dispatch(Action::ToggleTheme);
  EXPECT_EQ(screen->settings_copy().theme, dark ? ThemeMode::Light : ThemeMode::Dark);
  // The theme is not tied to this window, so it is set to a fixed value for the tests that follow.
  apply_theme(ThemeMode::Light, std::nullopt);
}

// Takes edited values the whole way: from the form through Apply to the crawl screen, and from
// there into a crawl that really runs against the test server.
TEST(SettingsActions, ACrawlStartedAfterAnApplyUsesTheEditedConfiguration) {
  register_translations();
  set_current_locale("en");
  app::testing::BackendSite env(20);
  {
    // The inner scope ends the window and the app it owns while env, with its backend and server,
    // is still alive.
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(env.backend, &window);
    root->resize(1480, 920);
    window.show();
    settle();
    SettingsScreen* screen = root->settings_screen();
    root->dispatch(Action::ConfigSection1);
    config_input(screen, "cfg-max-urls")->setText("4");
    config_input(screen, "cfg-threads")->setText("1");  // on another page: the form keeps every input
    QTest::mouseClick(find(screen, "cfg-ok"), Qt::LeftButton);
    settle();
    // Asserted before the crawl starts, so that a failed Apply is reported here and not as a crawl
    // with the wrong limits.
    ASSERT_EQ(root->crawl_screen()->config.max_urls, 4u);

    root->switch_screen(Screen::Crawl);
    root->crawl_view()->url_field()->setText(QString::fromStdString(env.server.url("/")));
    root->dispatch(Action::StartCrawl);
    // A real crawl takes time, so the wait has its own limit of 90 seconds, and the test stops
    // here if the crawl has not finished.
    ASSERT_TRUE(settle_until([&] { return env.backend->crawl_state() == CrawlState::finished; },
                             std::chrono::seconds(90)));
    const auto loaded = env.backend->loaded_crawl_config();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->second.max_urls, 4u);
    EXPECT_EQ(loaded->second.threads, 1u);
    // An upper bound, because a crawl may finish with fewer pages than the limit allows.
    EXPECT_LE(env.backend->crawl_progress().crawled, 4u);
  }
}

}  // namespace
}  // namespace quarnel::app::screens
