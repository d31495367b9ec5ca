// The settings screen on the service backend: what the window saves is read
// back by the next start on the same data folder, and the background service
// is installed and removed in a scratch home.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/settings/settings_screen.h"
#include "app/window/root_view.h"
#include "app/window/theme.h"
#include "app/ui/toggle_switch.h"
#include "service/service_testing.h"
#include "service/settings/gui_settings.h"
#include "testing/curl_client.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/unwritable_folder.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;
using testing::find;
using testing::settle;
using testing::settle_until;

// One window run for a test: a backend opened on the given data folder and a shown settings screen
// on top of it. Building a second one on the same folder, after the first has gone out of scope,
// plays a restart of the program.
struct ServiceSettings {
  std::shared_ptr<ServiceBackend> backend;
  std::unique_ptr<SettingsScreen> screen;
  testing::Notices notices;

  // The locale is set before the screen is built, so the screen comes up in that language; the
  // refusal texts a test expects depend on it. The data folder outlives the object, which is what
  // lets a later one read what this one stored.
  explicit ServiceSettings(const fs::path& data, const char* locale = "en") {
    register_translations();
    set_current_locale(locale);
    backend = app::testing::open_backend(data);
    screen = std::make_unique<SettingsScreen>(backend);
    screen->set_notice_sink(notices.sink());
    SettingsPlatform platform = system_settings_platform();
    // The real platform hooks are kept except these two, which would otherwise act outside the
    // window; as empty functions they let a test click anything on the screen without starting
    // another program.
    platform.reveal = [](const std::string&) {};
    platform.open_address = [](const std::string&) {};
    screen->set_platform(std::move(platform));
    screen->resize(1280, 900);
    screen->show();
    settle();
  }
  // The order matters. The screen goes first, while the backend it works on is still running and
  // the notices its sink reports to still exist; left to the members' own destruction, notices
  // would go before the screen, being declared last. The theme belongs to the process, not to the
  // screen, so a test that picked dark has to hand light back to the next one.
  ~ServiceSettings() {
    screen.reset();
    backend->shutdown();
    apply_theme(ThemeMode::Light, std::nullopt);
  }
  // A missing widget ends only this function, as a fatal assertion returns from the function it
  // stands in; the test is marked failed but goes on with its next line. Widgets are looked up
  // afresh by id on each click, so the section holding them has to be shown first.
  void click(const char* id) {
    QWidget* target = find(screen.get(), id);
    ASSERT_NE(target, nullptr) << id;
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
  }
  void show(SettingsSection section) {
    screen->select_section(section);
    settle();
  }
};

TEST(SettingsOnTheService, WhatTheWindowSavesIsReadBackAfterARestart) {
  // Declared before the ServiceSettings objects, the folder is destroyed after them, so the
  // backend shuts down while its data folder is still there.
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  {
    // The block ends the first run: its destructor shuts the backend down before the second one
    // opens the same folder.
    ServiceSettings s(data);
    // The switch is clicked, not set, so the expected end value holds only from a known start: off
    // here, one click turns it on.
    ASSERT_FALSE(s.backend->settings().cli_enabled);
    s.show(SettingsSection::Cli);
    s.click("cli-switch");
    s.show(SettingsSection::Data);
    s.click("autosave");
    s.screen->open_crawl_defaults(s.backend->settings().default_config, 5);
    settle();
    static_cast<QLineEdit*>(s.screen->config_dialog()->control("cfg-threads"))->setText("3");
    s.click("cfg-ok");
    s.show(SettingsSection::Appearance);
    s.click("th-dark");
    // A refused save shows up here, in the run that caused it, instead of as a puzzling old value
    // after the restart.
    EXPECT_TRUE(s.notices.texts(ui::ToastKind::Error).empty());
  }
  // A new backend and a new screen: whatever they show can only have come through the data folder,
  // as the destructor above has also put the window theme back to light.
  ServiceSettings s(data);
  const DesktopSettings read = s.backend->settings();
  EXPECT_EQ(read.theme, ThemeMode::Dark);
  EXPECT_TRUE(read.cli_enabled);
  EXPECT_FALSE(read.autosave);
  EXPECT_EQ(read.default_config.threads, 3u);
  // The new screen shows what was stored.
  s.show(SettingsSection::Cli);
  EXPECT_TRUE(find<ui::ToggleSwitch>(s.screen.get(), "cli-switch")->isChecked());
  s.show(SettingsSection::Data);
  EXPECT_FALSE(find<ui::ToggleSwitch>(s.screen.get(), "autosave")->isChecked());
  s.show(SettingsSection::Defaults);
  EXPECT_EQ(static_cast<QLineEdit*>(s.screen->config_dialog()->control("cfg-threads"))->text().toStdString(), "3");
}

// With the settings folder unwritable, every way the window has of changing
// a setting leaves it as it was (stored, on the screen, in the window) and
// says which file could not be written and why, in the window's language.
TEST(SettingsOnTheService, ASettingThatCannotBeSavedStaysAsItWasOnEveryPath) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  const fs::path theme_file = dir.write("theme.json", "{}");
  fs::create_directories(dir / "imports");
  // The theme in use is set by hand because the stored one is System, which by itself does not say
  // light or dark; the loop's check that the window is not dark needs this fixed start.
  apply_theme(ThemeMode::Light, std::nullopt);
  ServiceSettings s(data, "de");
  const DesktopSettings before = s.backend->settings();
  // With System stored, the dark tile and the light tile are both real changes, so both have to
  // reach the save and be refused.
  ASSERT_EQ(before.theme, ThemeMode::System);
  // The crawls folder stays writable: only the settings cannot be saved.
  fs::create_directories(data / "crawls");
  // Serves the one page that the crawl at the end of the test fetches.
  quarnel::testing::FixtureServer site;
  site.serve("/", quarnel::testing::Response::html("<html><head><title>Home</title></head><body>hi</body></html>"));
  // Locked only now: the backend has to open the data folder, and the crawls folder has to be
  // made, while writing there is still possible. Being declared after s, the lock is also gone
  // before the backend shuts down.
  quarnel::testing::UnwritableFolder locked(data);
  // Where the lock has no effect the saves would succeed and the expectations below would fail for
  // no fault of the program, so the test is skipped.
  if (!locked.held()) GTEST_SKIP() << "this file system lets everyone write";
  // Compared as a whole text, so a change to the German wording has to be made here too. It holds
  // the file's full path, the reason, and the assurance that the setting is unchanged.
  const std::string refusal = "Die Einstellungen konnten nicht in " + (data / "settings.json").string() +
                              " gespeichert werden: keine Berechtigung. Die Einstellung bleibt, wie sie war.";

  // Triggers the menu's action directly, so no popup has to be opened and closed. Matching the
  // start of the label leaves the rest of it free to differ, and the first match wins.
  auto trigger_menu_entry = [&](const char* id, const QString& starts) {
    auto* selector = find<QPushButton>(s.screen.get(), id);
    ASSERT_NE(selector, nullptr);
    for (QAction* item : selector->menu()->actions()) {
      if (item->text().startsWith(starts)) {
        item->trigger();
        settle();
        return;
      }
    }
    // Reached only when no entry matched, since the loop returns after triggering one. Without it
    // a renamed entry would make the path pass without having done anything.
    ADD_FAILURE() << "no entry " << starts.toStdString();
  };
  // Filling a field stands for typing; the save is asked for by the button clicked after it.
  auto type = [&](const char* id, const std::string& text) {
    find<QLineEdit>(s.screen.get(), id)->setText(QString::fromStdString(text));
  };
  // One row for each way of changing a setting: the name a failure is traced with, the section to
  // show first, and the action. A new setting on the screen is covered by adding a row, as the
  // checks in the loop are the same for all rows.
  const struct {
    const char* path;
    SettingsSection section;
    std::function<void()> act;
  } paths[] = {
      {"the dark tile", SettingsSection::Appearance, [&] { s.click("th-dark"); }},
      {"the light tile", SettingsSection::Appearance, [&] { s.click("th-light"); }},
      {"a custom theme", SettingsSection::Appearance,
       [&] {
         type("theme-file-input", theme_file.string());
         s.click("th-apply");
       }},
      {"the language", SettingsSection::Appearance, [&] { trigger_menu_entry("lang-select", "English"); }},
      {"the console switch", SettingsSection::Cli, [&] { s.click("cli-switch"); }},
      {"autosave", SettingsSection::Data, [&] { s.click("autosave"); }},
      {"confirm on quit", SettingsSection::Data, [&] { s.click("confirm-quit"); }},
      {"the data folder", SettingsSection::Data,
       [&] {
         type("data-dir-input", (dir / "elsewhere").string());
         s.click("dd-save");
       }},
      {"the MCP port", SettingsSection::Mcp,
       [&] {
         type("port-input", "9876");
         s.click("port-apply");
       }},
      {"the MCP switch", SettingsSection::Mcp, [&] { s.click("mcp-switch"); }},
      {"a new token", SettingsSection::Mcp, [&] { s.click("tok-regen"); }},
      {"the import folder", SettingsSection::Mcp,
       [&] {
         type("import-dir-input", (dir / "imports").string());
         s.click("import-apply");
       }},
      {"the crawl defaults", SettingsSection::Defaults,
       [&] {
         static_cast<QLineEdit*>(s.screen->config_dialog()->control("cfg-threads"))->setText("7");
         s.click("cfg-ok");
       }},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    // Notices add up over the window's life, so they are cleared to let the check below count this
    // path's alone.
    s.notices.seen.clear();
    s.show(p.section);
    p.act();
    // Equality with a one-element list asks for exactly one error: a path that says nothing fails,
    // and so does one that reports the same refusal twice.
    EXPECT_EQ(s.notices.texts(ui::ToastKind::Error), std::vector<std::string>{refusal});
    EXPECT_EQ(s.notices.texts(ui::ToastKind::Success), std::vector<std::string>{});
    // Compared with the state before the loop, not with the previous row's, and nothing is undone
    // between rows. A change that slips through on one path therefore keeps failing on the rows
    // after it; the first row reported is the one to look at.
    EXPECT_EQ(s.backend->settings(), before);
    EXPECT_EQ(s.screen->settings_copy(), before);
    EXPECT_FALSE(active_theme_is_dark());
    EXPECT_EQ(current_locale(), "de");
    // Matters most for the MCP switch: a server started before the save was refused would be left
    // running against a stored setting that says off.
    EXPECT_FALSE(s.backend->mcp_server_status().running);
  }
  // The switches went back to what is stored.
  s.show(SettingsSection::Cli);
  // The stored values differ, the console and MCP switches off, autosave and confirm on quit on,
  // so a screen that simply turned its switches off after a refusal would be caught.
  EXPECT_FALSE(find<ui::ToggleSwitch>(s.screen.get(), "cli-switch")->isChecked());
  s.show(SettingsSection::Data);
  EXPECT_TRUE(find<ui::ToggleSwitch>(s.screen.get(), "autosave")->isChecked());
  EXPECT_TRUE(find<ui::ToggleSwitch>(s.screen.get(), "confirm-quit")->isChecked());
  s.show(SettingsSection::Mcp);
  EXPECT_FALSE(find<ui::ToggleSwitch>(s.screen.get(), "mcp-switch")->isChecked());

  // The window's shortcut and menu entry go through the same save.
  {
    // The whole window on the same backend and the same locked folder. Its root view is a child of
    // window and is deleted with it at the end of the block, before the backend shuts down.
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(s.backend, &window);
    root->resize(1480, 920);
    window.show();
    settle();
    root->dispatch(Action::ToggleTheme);
    EXPECT_FALSE(active_theme_is_dark());
    EXPECT_EQ(s.backend->settings(), before);
    // This window has its own toasts; the sink given to the settings screen above does not hear of
    // them.
    EXPECT_EQ(root->visible_toasts(), std::vector<std::string>{refusal});

    // Crawl defaults that could not be saved are not the next crawl's either:
    // it runs with, and stores, what the file holds.
    root->dispatch(Action::ConfigSection1);
    settle();
    auto* threads = static_cast<QLineEdit*>(root->settings_screen()->config_dialog()->control("cfg-threads"));
    ASSERT_NE(threads, nullptr);
    // Derived from the stored count so that it is certain to differ: with 5 stored the form asks
    // for 8, and the checks below must still find 5.
    threads->setText(QString::number(before.default_config.threads + 3));
    QTest::mouseClick(find(root->settings_screen(), "cfg-ok"), Qt::LeftButton);
    settle();
    EXPECT_EQ(s.backend->settings(), before);
    // The crawl screen holds a config of its own, from which the next crawl starts; a refused
    // value must not have been copied there.
    EXPECT_EQ(root->crawl_screen()->config.threads, before.default_config.threads);
    root->switch_screen(Screen::Crawl);
    root->crawl_view()->url_field()->setText(QString::fromStdString(site.url("/")));
    root->dispatch(Action::StartCrawl);
    // The crawl runs on while the window's events are handled, so the test waits for its end, and
    // fails after a minute instead of hanging.
    ASSERT_TRUE(settle_until([&] { return s.backend->crawl_state() == CrawlState::finished; },
                             std::chrono::seconds(60)));
    const auto loaded = s.backend->loaded_crawl_config();
    ASSERT_TRUE(loaded);
    // The last place a refused value could turn up: the config kept with the finished crawl.
    EXPECT_EQ(loaded->second.threads, before.default_config.threads);
  }
  // The locale is shared by the whole process and the ServiceSettings destructor resets only the
  // theme, so it is put back by hand.
  set_current_locale("en");
}

// Another program saves the crawl defaults while the form is open: the
// form shows the saved value, and an Apply of another field keeps it.
TEST(SettingsOnTheService, AnotherProgramsSavedDefaultsShowInTheOpenFormAndAnApplyKeepsThem) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  ServiceSettings s(data);
  s.show(SettingsSection::Defaults);
  // These pointers are used until the end of the test, across polls, an Apply and a reload. That
  // works only as long as the dialog updates its controls in place and does not build new ones.
  auto* threads = static_cast<QLineEdit*>(s.screen->config_dialog()->control("cfg-threads"));
  auto* css = static_cast<ui::ToggleSwitch*>(s.screen->config_dialog()->control("cfg-crawl-css"));
  ASSERT_TRUE(threads && css);
  const std::uint64_t before = s.backend->settings().default_config.threads;
  const std::uint64_t theirs = before + 1;
  ASSERT_EQ(threads->text().toStdString(), std::to_string(before));
  {
    // The other program: its own read, change and save of gui-settings.json.
    const service::GuiSettings read = service::GuiSettings::load(data);
    // The unchanged copy goes into the save beside the changed one, so the two differ in the
    // thread count alone. The backend is bypassed on purpose: the window can learn of the change
    // only from the file.
    service::GuiSettings changed = read;
    changed.default_config.threads = theirs;
    ASSERT_TRUE(changed.save_changes(data, read));
  }
  // The poll is called by hand on each try, so the test does not depend on when the screen would
  // next poll by itself.
  ASSERT_TRUE(settle_until([&] {
    s.screen->poll_status();
    return threads->text().toStdString() == std::to_string(theirs);
  }));
  // The user's own edit is to a different field. If Apply wrote back the config the form was
  // opened with, the flipped switch would be stored but the other program's thread count would be
  // lost.
  const bool css_before = css->isChecked();
  css->setChecked(!css_before);
  s.click("cfg-ok");
  // Loaded from the file again, as the backend's copy alone would not prove what was written.
  const service::GuiSettings stored = service::GuiSettings::load(data);
  EXPECT_EQ(stored.default_config.threads, theirs);
  EXPECT_EQ(stored.default_config.crawl_css, !css_before);
  EXPECT_EQ(s.backend->settings().default_config.threads, theirs);

  // Saved again while the window shows another screen: coming back to
  // Settings (a reload) shows it at once.
  {
    const service::GuiSettings read = service::GuiSettings::load(data);
    service::GuiSettings changed = read;
    changed.default_config.threads = theirs + 1;
    ASSERT_TRUE(changed.save_changes(data, read));
  }
  // Waits for the backend alone, without polling the screen; the form is then checked straight
  // after reload, with no second wait, so it is reload that has to bring the value in.
  ASSERT_TRUE(settle_until([&] { return s.backend->settings().default_config.threads == theirs + 1; }));
  s.screen->reload();
  EXPECT_EQ(threads->text().toStdString(), std::to_string(theirs + 1));
}

// Another program saves the crawl defaults' custom lists while the form is
// open on their page: the form shows them, and an Apply of another field
// keeps them; a list edited in the form stays as it was typed.
TEST(SettingsOnTheService, AnotherProgramsCustomListsShowInTheOpenFormAndAnApplyKeepsThem) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  ServiceSettings s(data);
  core::CrawlConfig typed = core::clone(s.backend->settings().default_config);
  // The form is opened with a script that the stored defaults do not have, which makes this list
  // one edited in the form, while the search list stays as stored.
  typed.custom_scripts = {{"typed here", "1", false}};
  s.screen->open_crawl_defaults(typed, 8);
  settle();
  const auto other_program_saves = [&](const std::function<void(core::CrawlConfig&)>& change) {
    const service::GuiSettings read = service::GuiSettings::load(data);
    service::GuiSettings changed = read;
    change(changed.default_config);
    ASSERT_TRUE(changed.save_changes(data, read));
  };
  const std::vector<core::CustomSearch> theirs = {{"price", "EUR", false, true}};
  // Changes both lists at once, one untouched in the form and one edited there. The first has to
  // give way to the stored rows, the second has to stay as typed.
  other_program_saves([&](core::CrawlConfig& c) {
    c.custom_searches = theirs;
    c.custom_scripts = {{"their script", "2", true}};
  });
  // collect_config can come back empty, so it is tested before it is read. The wait ends on the
  // search list; the script list is checked afterwards, when the stored change is known to have
  // arrived.
  ASSERT_TRUE(settle_until([&] {
    s.screen->poll_status();
    auto shown = s.screen->config_dialog()->collect_config();
    return shown && shown->custom_searches == theirs;
  }));
  // The collected config could be right while the open page still shows old rows, so the row's own
  // widget is checked as well.
  ASSERT_NE(find(s.screen.get(), "cfg-search-name-0"), nullptr) << "the page shows the stored row";
  EXPECT_EQ(static_cast<QLineEdit*>(find(s.screen.get(), "cfg-search-name-0"))->text().toStdString(), "price");
  EXPECT_EQ(s.screen->config_dialog()->collect_config()->custom_scripts, typed.custom_scripts);

  auto* threads = static_cast<QLineEdit*>(s.screen->config_dialog()->control("cfg-threads"));
  ASSERT_NE(threads, nullptr);
  threads->setText("9");
  s.click("cfg-ok");
  const service::GuiSettings stored = service::GuiSettings::load(data);
  EXPECT_EQ(stored.default_config.threads, 9u);
  EXPECT_EQ(stored.default_config.custom_searches, theirs);
  // The typed list wins over the other program's script: Apply stores the form's version of a list
  // that was edited in it.
  EXPECT_EQ(stored.default_config.custom_scripts, typed.custom_scripts);
}

// settings.json broken by hand while the window runs is kept aside, and the
// window says so in a warning naming where it was kept.
TEST(SettingsOnTheService, ASettingsFileKeptAsideWhileTheWindowRunsIsTold) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  ServiceSettings s(data);
  (void)s.backend->take_notices();
  // A save by this backend comes first, so what is broken next is a file of a window already
  // running, not one found at its start.
  ASSERT_TRUE(s.backend->save_settings(s.backend->settings()));
  dir.write("data/settings.json", "{ broken by hand");
  std::vector<std::string> warnings;
  // The warnings are gathered outside the condition because it runs several times, and what one
  // call takes from the backend is not counted on to come again.
  ASSERT_TRUE(settle_until([&] {
    for (const Notice& notice : s.backend->take_notices()) {
      if (notice.warning) warnings.push_back(notice.text);
    }
    return !warnings.empty();
  }));
  // One broken file, one warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("settings.json.broken"), std::string::npos) << warnings[0];
  // The hand-made text is kept to the byte, so whoever broke the file can still mend it.
  EXPECT_EQ(service::testing::slurp(data / "settings.json.broken"), "{ broken by hand");
}

TEST(SettingsOnTheService, ADataFolderThatIsAFileIsRefusedWithTheReason) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path file = dir.write("not-a-folder", "x");
  ServiceSettings s(dir / "data");
  s.show(SettingsSection::Data);
  find<QLineEdit>(s.screen.get(), "data-dir-input")->setText(QString::fromStdString(file.string()));
  s.click("dd-save");
  EXPECT_EQ(s.notices.texts(ui::ToastKind::Success), std::vector<std::string>{});
  const std::vector<std::string> errors = s.notices.texts(ui::ToastKind::Error);
  // One error that has to name both the reason and the path typed.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("not a folder"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
  // The data folder in use is still the one the backend was opened on.
  EXPECT_EQ(s.backend->settings().data_dir, (dir / "data").string());
}

TEST(SettingsOnTheService, TheMcpSwitchStartsAndStopsTheRealServerOnTheChosenPort) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  ServiceSettings s(dir / "data");
  s.show(SettingsSection::Mcp);
  // A port found at run time keeps the test from clashing with a server already running on the
  // machine. It is applied before the switch is turned on, so the first start already uses it.
  const std::string port = std::to_string(quarnel::testing::free_port());
  find<QLineEdit>(s.screen.get(), "port-input")->setText(QString::fromStdString(port));
  s.click("port-apply");
  s.click("mcp-switch");
  // The start is waited for; if it never comes, the status's own error text is printed with the
  // failure.
  ASSERT_TRUE(settle_until([&] { return s.screen->mcp_status().running; })) << s.screen->mcp_status().error.value_or("");
  EXPECT_TRUE(s.backend->settings().mcp_enabled);
  EXPECT_NE(s.screen->mcp_status().address.find(":" + port + "/mcp"), std::string::npos);
  EXPECT_TRUE(find<QLabel>(s.screen.get(), "snippet-0")->text().contains(QString::fromStdString(":" + port)));
  // Listening, and a request without the token is turned away.
  const std::string url = "http://127.0.0.1:" + port + "/mcp";
  EXPECT_EQ(quarnel::testing::CurlClient().get(url).status, 401);

  s.click("mcp-switch");
  // Checked without a wait, unlike the start: the server has to be down by the time the click has
  // been handled.
  EXPECT_FALSE(s.backend->mcp_server_status().running);
  EXPECT_FALSE(s.backend->settings().mcp_enabled);
  // The result code is compared here, not the HTTP status: nothing listens any more, so the
  // request itself has to fail.
  EXPECT_NE(quarnel::testing::CurlClient().get(url).code, CURLE_OK);
}

TEST(SettingsOnTheService, TheBackgroundServiceIsInstalledAndRemovedInAScratchHome) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  // Unset, because a value from the tester's own session would take the place of .config under
  // HOME and the unit file would land outside the scratch home.
  service::testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  // The unit tool of this test records its calls; the console program is a stub.
  dir.write("bin/systemctl", "#!/bin/sh\necho \"$@\" >> \"" + (dir / "calls").string() + "\"\n");
  dir.write("bin/quarnel-cli", "#!/bin/sh\n");
  // A program is found through PATH only if it may be executed, which a plainly written file may
  // not.
  fs::permissions(dir / "bin" / "systemctl", fs::perms::owner_all);
  fs::permissions(dir / "bin" / "quarnel-cli", fs::perms::owner_all);
  // The scratch folder comes first so that its systemctl is found before the system's; the rest of
  // PATH stays for whatever else is run.
  service::testing::ScopedEnv path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  // Written before the backend opens the folder, so the stub is the console program from the
  // start.
  dir.write("data/settings.json", "{\"cli_path\": \"" + (dir / "bin" / "quarnel-cli").string() + "\"}");

  ServiceSettings s(dir / "data");
  s.show(SettingsSection::Cli);
  s.click("cli-switch");
  s.show(SettingsSection::Background);
  // The status is empty until a first answer is in, so it is waited for before it is read.
  ASSERT_TRUE(settle_until([&] { return s.screen->background_status().has_value(); }));
  EXPECT_FALSE(s.screen->background_status()->installed);
  s.click("bg-install");
  // Installing goes on after the click returns; the status and the notices are read once the
  // screen is no longer busy.
  ASSERT_TRUE(settle_until([&] { return !s.screen->background_busy(); }));
  EXPECT_EQ(s.notices.texts(ui::ToastKind::Error), std::vector<std::string>{});
  ASSERT_TRUE(s.screen->background_status()->installed);
  const fs::path unit = dir / ".config" / "systemd" / "user" / "quarnel-scheduler.service";
  EXPECT_EQ(s.screen->background_status()->registered_in, unit.string());
  EXPECT_TRUE(fs::exists(unit));
  EXPECT_NE(find(s.screen.get(), "bg-uninstall"), nullptr);

  s.click("bg-uninstall");
  ASSERT_TRUE(settle_until([&] { return !s.screen->background_busy(); }));
  EXPECT_FALSE(s.screen->background_status()->installed);
  EXPECT_FALSE(fs::exists(unit));
  // The whole log is compared, so an added, missing or reordered call fails. systemd takes in new
  // unit files on daemon-reload, which is why it comes before enable, and again after the unit has
  // been disabled.
  EXPECT_EQ(service::testing::slurp(dir / "calls"),
            "--user daemon-reload\n--user enable quarnel-scheduler.service\n--user restart quarnel-scheduler.service\n"
            "--user disable --now quarnel-scheduler.service\n--user daemon-reload\n");
}

}  // namespace
}  // namespace quarnel::app::screens
