// The settings screen in a window: sections by click, key and name, saves
// that stick or revert, the background tasks and their notices, the MCP
// server's switch and token, and the crawl defaults form.
#include "app/screens/settings/settings_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <filesystem>
#include <functional>
#include <fstream>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/settings/appearance_choices.h"
#include "app/window/theme.h"
#include "app/screens/form_screens_test_support.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"
#include "testing/temp_dir.h"

namespace quarnel::app::screens {
namespace {

using testing::find;
using testing::settle;
using testing::settle_until;

// Each test runs against a fresh demo backend and a shown screen. The desktop actions the screen
// asks for are replaced by lambdas that record the request or answer it from a member, so a test
// can steer them and check what was asked.
class SettingsScreenTest : public ::testing::Test {
 protected:
  // The translations and the English locale come before the screen, because the tests compare its
  // texts with English strings.
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    open_screen();
  }
  // May be called again within a test: the old screen goes, while the backend with its stored
  // settings stays. That is how a test sees what a later screen reads back.
  void open_screen() {
    screen_ = std::make_unique<SettingsScreen>(backend_);
    screen_->set_notice_sink(notices_.sink());
    SettingsPlatform platform;
    // The answer is given before the call returns, so a test can check the result right after the
    // click. An empty next_path_ plays the user cancelling.
    platform.pick_path = [this](const PathRequest& request, QWidget*, std::function<void(std::optional<std::string>)> answer) {
      requests_.push_back(request);
      answer(next_path_);
    };
    platform.reveal = [this](const std::string& path) { revealed_.push_back(path); };
    platform.open_address = [this](const std::string& address) { opened_.push_back(address); };
    // The system language differs from the fixture's English on purpose: when the screen follows
    // the system, the locale visibly turns to "de".
    platform.system_languages = [] { return std::vector<std::string>{"de-DE"}; };
    platform.temp_folder = [this] { return temp_.path().string(); };
    // Here next_path_ only says whether the user accepts. Its text is ignored, and the file goes
    // into the temporary folder under the name the screen proposed.
    platform.pick_save_path = [this](const std::string& name, QWidget*, std::function<void(std::optional<std::string>)> answer) {
      answer(next_path_ ? std::optional<std::string>((temp_.path() / name).string()) : std::nullopt);
    };
    screen_->set_platform(std::move(platform));
    screen_->resize(1280, 900);
    screen_->show();
    settle();
  }
  // The screen is destroyed before the locale is put back, so it does not react to the change. The
  // locale outlives the fixture and would otherwise reach the next test.
  void TearDown() override {
    screen_.reset();
    (void)apply_locale("en");
    set_current_locale("en");
  }
  // The shown widget of that id: kept sections and pages keep theirs hidden.
  QWidget* shown(const char* id) const {
    // isVisibleTo() asks whether a widget would show once the screen does, so one inside a hidden
    // page is passed over even if it was never hidden itself.
    for (QWidget* w : screen_->findChildren<QWidget*>(QString::fromLatin1(id))) {
      if (w->isVisibleTo(screen_.get())) return w;
    }
    return nullptr;
  }
  // A failed assertion leaves only this helper, not the test that called it. Passing false for
  // then_settle skips the event processing, so that a state lasting until the background work ends
  // can still be checked.
  void click(const char* id, bool then_settle = true) {
    QWidget* target = shown(id);
    ASSERT_NE(target, nullptr) << id;
    QTest::mouseClick(target, Qt::LeftButton);
    if (then_settle) settle();
  }
  // Notices pile up over the whole test, so later steps look at back() or at the count instead of
  // expecting a single entry.
  std::vector<std::string> errors() const { return notices_.texts(ui::ToastKind::Error); }
  std::vector<std::string> successes() const { return notices_.texts(ui::ToastKind::Success); }

  std::shared_ptr<demo::DemoBackend> backend_;
  // The platform lambdas use members declared below, which are destroyed before this one. TearDown
  // therefore resets the screen while they all still exist.
  std::unique_ptr<SettingsScreen> screen_;
  testing::Notices notices_;
  std::vector<PathRequest> requests_;
  // What both pickers answer by: empty means cancelled. The open picker returns this path as it
  // is, the save picker only checks that there is one.
  std::optional<std::string> next_path_;
  std::vector<std::string> revealed_;
  std::vector<std::string> opened_;
  quarnel::testing::TempDir temp_;
};

TEST_F(SettingsScreenTest, SectionsAreChosenByClickKeyAndName) {
  EXPECT_EQ(screen_->current_section(), SettingsSection::Appearance);
  // The entry is found by its fixed name from the section table, which stays the same in every
  // language, unlike the label.
  QWidget* entry = find(screen_.get(), "data & storage");
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton);
  settle();
  EXPECT_EQ(screen_->current_section(), SettingsSection::Data);
  QWidget* cli = find(screen_.get(), "cli");
  cli->setFocus();
  // A letter key on a focused entry must not choose it; the space key below does.
  QTest::keyClick(cli, Qt::Key_A);
  EXPECT_EQ(screen_->current_section(), SettingsSection::Data);
  QTest::keyClick(cli, Qt::Key_Space);
  settle();
  EXPECT_EQ(screen_->current_section(), SettingsSection::Cli);
  // "storage" occurs inside "data & storage" but begins no section's name, so the selection stays
  // where it was. "MCP" below matches "mcp server" whatever the case.
  screen_->select_section_by_name("storage");
  EXPECT_EQ(screen_->current_section(), SettingsSection::Cli);
  screen_->select_section_by_name("MCP");
  EXPECT_EQ(screen_->current_section(), SettingsSection::Mcp);
  EXPECT_EQ(find<QLabel>(screen_.get(), "settings-title")->text().toStdString(), "MCP Server");
}

TEST_F(SettingsScreenTest, ASwitchIsSavedAndReadBackByTheNextScreen) {
  screen_->select_section(SettingsSection::Data);
  settle();
  // The click only flips the switch, so the expectation of false below holds only from a start of
  // true.
  ASSERT_TRUE(backend_->settings().autosave);
  click("autosave");
  EXPECT_FALSE(backend_->settings().autosave);
  EXPECT_TRUE(notices_.seen.empty());  // switches save silently
  // The second screen shares nothing with the first but the backend, so an unchecked switch there
  // proves that the value was stored.
  open_screen();
  screen_->select_section(SettingsSection::Data);
  settle();
  EXPECT_FALSE(find<ui::ToggleSwitch>(screen_.get(), "autosave")->isChecked());
}

// Another window changes settings while this screen is open: the screen's
// next switch stores itself alone, and the other window's changes stay.
TEST_F(SettingsScreenTest, ASwitchStoresItselfAloneBesideAnotherWindowsChanges) {
  screen_->select_section(SettingsSection::Data);
  settle();
  const DesktopSettings other_read = backend_->settings();
  DesktopSettings other = other_read;
  other.cli_enabled = !other_read.cli_enabled;
  other.mcp_enabled = !other_read.mcp_enabled;
  other.language = "de";
  other.confirm_on_quit = !other_read.confirm_on_quit;
  // The second argument is the state the other window started from, which lets the save be told
  // apart as a set of changes.
  ASSERT_TRUE(backend_->save_settings(other, other_read));
  // The test does not poll between the other window's save and this click, so the screen may still
  // hold the older settings. Writing that whole copy back would undo the four changes above.
  click("autosave");
  const DesktopSettings stored = backend_->settings();
  EXPECT_EQ(stored.autosave, !other_read.autosave);
  EXPECT_EQ(stored.cli_enabled, other.cli_enabled);
  EXPECT_EQ(stored.mcp_enabled, other.mcp_enabled);
  EXPECT_EQ(stored.language, "de");
  EXPECT_EQ(stored.confirm_on_quit, other.confirm_on_quit);
}

// Another window switches the theme: this one draws the theme it then ticks.
TEST_F(SettingsScreenTest, AThemeAnotherWindowChoseIsDrawnHereToo) {
  // Starting from a light theme makes the later switch to dark observable.
  apply_theme(ThemeMode::Light, std::nullopt);
  ASSERT_FALSE(active_theme_is_dark());
  const DesktopSettings other_read = backend_->settings();
  DesktopSettings other = other_read;
  other.theme = ThemeMode::Dark;
  ASSERT_TRUE(backend_->save_settings(other, other_read));
  // The other window sends no signal to this one; the poll is what picks up its change. The
  // drawing may follow later, hence the wait.
  screen_->poll_status();
  EXPECT_TRUE(settle_until([] { return active_theme_is_dark(); }));
  // The active theme belongs to the whole process, so it is put back for the tests that follow.
  apply_theme(ThemeMode::Light, std::nullopt);
}

// A field follows what another program saves while it holds the stored
// value; text typed into it and not applied stays as typed.
TEST_F(SettingsScreenTest, TypedTextIsKeptWhenAnotherProgramSavesThatSetting) {
  // Each case pairs a save with the text its field should then show. For the port, save 1 stores
  // 9101 and the field reads "9101"; the typed 9999 matches neither that nor the 9102 of save 2.
  const struct {
    SettingsSection section;
    const char* input;
    std::function<void(DesktopSettings&, int)> save;  // another program's save, the nth
    std::function<QString(int)> shown;                // the field after that save
    QString typed;
  } cases[] = {
      {SettingsSection::Appearance, "theme-file-input", [](DesktopSettings& s, int n) { s.custom_theme_path = "/elsewhere/theme" + std::to_string(n); },
       [](int n) { return QStringLiteral("/elsewhere/theme") + QString::number(n); }, QStringLiteral("/typed/theme")},
      {SettingsSection::Data, "data-dir-input", [](DesktopSettings& s, int n) { s.data_dir = "/elsewhere/data" + std::to_string(n); },
       [](int n) { return QStringLiteral("/elsewhere/data") + QString::number(n); }, QStringLiteral("/typed/data")},
      {SettingsSection::Mcp, "port-input", [](DesktopSettings& s, int n) { s.mcp_port = static_cast<std::uint16_t>(9100 + n); },
       [](int n) { return QString::number(9100 + n); }, QStringLiteral("9999")},
      {SettingsSection::Mcp, "import-dir-input", [](DesktopSettings& s, int n) { s.mcp_import_dir = "/elsewhere/in" + std::to_string(n); },
       [](int n) { return QStringLiteral("/elsewhere/in") + QString::number(n); }, QStringLiteral("/typed/in")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // A new screen for each case drops the text typed in the case before, while the backend keeps
    // what was saved.
    open_screen();
    screen_->select_section(c.section);
    settle();
    auto* input = qobject_cast<QLineEdit*>(shown(c.input));
    ASSERT_NE(input, nullptr);
    // Changes one setting as another program would, then waits until the screen's copy equals the
    // stored settings. Without that wait, the check that typed text survives could pass simply
    // because the change had not arrived yet.
    const auto saved_elsewhere = [&](int n) {
      const DesktopSettings read = backend_->settings();
      DesktopSettings other = read;
      c.save(other, n);
      ASSERT_TRUE(backend_->save_settings(other, read));
      screen_->poll_status();
      ASSERT_TRUE(settle_until([&] { return screen_->settings_copy() == backend_->settings(); }));
    };
    saved_elsewhere(1);
    EXPECT_EQ(input->text(), c.shown(1)) << "a field left as it was follows the stored value";
    input->setText(c.typed);
    // The second save stores a different value from the first, so the screen really has something
    // new to put into the field.
    saved_elsewhere(2);
    EXPECT_EQ(input->text(), c.typed) << "the typed text was overwritten";
  }
}

// A refused value is not kept on the screen either: the next change saves
// what is stored with that change alone.
TEST_F(SettingsScreenTest, ARefusedSaveLeavesTheSettingAsItWas) {
  const DesktopSettings stored = backend_->settings();
  screen_->select_section(SettingsSection::Mcp);
  settle();
  // The spaces must not get in the way: the text is read as 80, which is below 1024 and gives the
  // range error.
  find<QLineEdit>(screen_.get(), "port-input")->setText(" 80 ");
  click("port-apply");
  ASSERT_EQ(errors(), std::vector<std::string>{"MCP port must be 1024 or higher"});
  // The whole settings are compared, so a refused port may not leave a trace in any other setting
  // either.
  EXPECT_EQ(screen_->settings_copy(), stored);
  EXPECT_EQ(backend_->settings(), stored);
  screen_->select_section(SettingsSection::Cli);
  settle();
  // This switch has nothing to do with the port. Had the screen kept 80, this save would carry it
  // along and either be refused again or store it; the error count staying at one and the
  // unchanged port rule out both.
  click("cli-switch");
  EXPECT_EQ(errors().size(), 1u);
  EXPECT_EQ(backend_->settings().cli_enabled, !stored.cli_enabled);
  EXPECT_EQ(backend_->settings().mcp_port, stored.mcp_port);
  EXPECT_EQ(find<ui::ToggleSwitch>(screen_.get(), "cli-switch")->isChecked(), !stored.cli_enabled);
  EXPECT_EQ(find<QLabel>(screen_.get(), "cli-state")->text().toStdString(),
            !stored.cli_enabled ? "Enabled" : "Disabled");
}

TEST_F(SettingsScreenTest, TheBackgroundServiceIsQueriedInstalledAndRemovedInTheBackground) {
  DesktopSettings settings = backend_->settings();
  settings.cli_enabled = true;
  ASSERT_TRUE(backend_->save_settings(settings));
  // The settings were stored past the screen, so it has to read them again before the section is
  // opened.
  screen_->reload();
  screen_->select_section(SettingsSection::Background);
  // Checked before any events are processed, while the query started by opening the section is
  // still under way.
  EXPECT_TRUE(screen_->background_checking());
  EXPECT_EQ(find<QLabel>(screen_.get(), "bg-status")->text().toStdString(), "Checking…");
  ASSERT_TRUE(settle_until([&] { return screen_->background_status().has_value(); }));
  EXPECT_FALSE(screen_->background_checking());
  // Not settling keeps the installation running, so the busy state and the attempts made during it
  // can be tested.
  click("bg-install", false);
  EXPECT_TRUE(screen_->background_busy());
  screen_->change_background_service(false);  // a second action waits for the first
  // Opening the section starts a status query, as seen above, but not while an action is running.
  screen_->select_section(SettingsSection::Background);
  EXPECT_FALSE(screen_->background_checking());
  ASSERT_TRUE(settle_until([&] { return !screen_->background_busy(); }));
  // Exactly one notice shows that the removal requested in between was dropped and not queued, and
  // the installed state below confirms it.
  EXPECT_EQ(successes(), std::vector<std::string>{
                             "Background service installed. Schedules now run even when Quarnel is closed."});
  EXPECT_TRUE(screen_->background_status()->installed);
  EXPECT_EQ(find<QLabel>(screen_.get(), "bg-status")->text().toStdString(), "Installed and running");
  // Once the service is installed, the install button is no longer on show.
  EXPECT_EQ(shown("bg-install"), nullptr);
  click("bg-log");
  ASSERT_EQ(revealed_.size(), 1u);  // the demo's log does not exist: its folder
  click("bg-uninstall");
  // The removal runs in the background too, so its status and notice are read only after the busy
  // state ends.
  ASSERT_TRUE(settle_until([&] { return !screen_->background_busy(); }));
  EXPECT_FALSE(screen_->background_status()->installed);
  EXPECT_EQ(successes().back(), "Background service removed. Schedules run while Quarnel is open.");
}

TEST_F(SettingsScreenTest, TheMcpServerStartsStopsAndKeepsItsTokenHidden) {
  screen_->select_section(SettingsSection::Mcp);
  settle();
  click("mcp-switch");
  // Starting is awaited, since the server need not be running when the click returns.
  ASSERT_TRUE(settle_until([&] { return screen_->mcp_status().running; }));
  EXPECT_TRUE(backend_->settings().mcp_enabled);
  EXPECT_TRUE(find<ui::ToggleSwitch>(screen_.get(), "mcp-switch")->isChecked());
  const std::string token = screen_->settings_copy().mcp_token;
  ASSERT_FALSE(token.empty());
  auto* first = find<QLabel>(screen_.get(), "snippet-0");
  ASSERT_NE(first, nullptr);
  // While the token is hidden, the snippet carries a placeholder. The real token must not appear
  // there, or hiding the field would achieve nothing.
  EXPECT_TRUE(first->text().contains("<token>"));
  EXPECT_FALSE(first->text().contains(QString::fromStdString(token)));
  // Copying gives the real token even though both the field and the snippets still hide it.
  click("tok-copy");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), token);
  EXPECT_EQ(successes().back(), "Token copied to clipboard");
  click("tok-show");
  EXPECT_EQ(find<QLineEdit>(screen_.get(), "token-input")->echoMode(), QLineEdit::Normal);
  // The label is looked up again, so the check holds whether the screen changes its text or
  // replaces it.
  EXPECT_TRUE(find<QLabel>(screen_.get(), "snippet-0")->text().contains(QString::fromStdString(token)));
  click("tok-regen");
  // The token field must move along with the settings, or the user would go on reading the
  // replaced token.
  EXPECT_NE(screen_->settings_copy().mcp_token, token);
  EXPECT_EQ(find<QLineEdit>(screen_.get(), "token-input")->text().toStdString(), screen_->settings_copy().mcp_token);
  click("mcp-switch");
  EXPECT_FALSE(screen_->mcp_status().running);
  EXPECT_FALSE(backend_->mcp_server_status().running);

  // The spaces around the path are dropped before it is checked and stored.
  find<QLineEdit>(screen_.get(), "import-dir-input")->setText("  " + QString::fromStdString(temp_.path().string()) + " ");
  click("import-apply");
  EXPECT_EQ(backend_->settings().mcp_import_dir, temp_.path().string());
  // Nothing creates "none" in the temporary folder, so this path is refused and the folder stored
  // a moment ago stays.
  find<QLineEdit>(screen_.get(), "import-dir-input")->setText(QString::fromStdString((temp_.path() / "none").string()));
  click("import-apply");
  EXPECT_EQ(errors().back(), "\"" + (temp_.path() / "none").string() +
                                 "\" is not an existing folder. Choose an existing folder, or leave the field empty to "
                                 "allow any local file.");
  EXPECT_EQ(backend_->settings().mcp_import_dir, temp_.path().string());
}

TEST_F(SettingsScreenTest, BrowseFillsOnlyTheInputAndACancelChangesNothing) {
  screen_->select_section(SettingsSection::Data);
  settle();
  auto* input = find<QLineEdit>(screen_.get(), "data-dir-input");
  const QString before = input->text();
  // No path set means the dialog is cancelled; the field must keep its text and not be emptied.
  next_path_.reset();
  click("dd-browse");
  EXPECT_EQ(input->text(), before);
  next_path_ = "/tmp/elsewhere";
  click("dd-browse");
  // Both clicks reached the picker, the cancelled one included, so index 1 is the request that was
  // answered with a path.
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_TRUE(requests_[1].folders);
  EXPECT_FALSE(requests_[1].files);
  EXPECT_EQ(input->text().toStdString(), "/tmp/elsewhere");
  // Browsing only fills in the field. Nothing is stored until the user saves, and so no notice
  // appears either.
  EXPECT_NE(backend_->settings().data_dir, "/tmp/elsewhere");
  EXPECT_TRUE(notices_.seen.empty());
  input->setText("~/a~b");
  click("dd-open");
  const char* home = std::getenv("HOME");
  // Both tildes count: with HOME set to /h, "~/a~b" is revealed as "/h/a/hb". An unset HOME is
  // taken as empty text, since a std::string must not be built from null.
  EXPECT_EQ(revealed_.back(), std::string(home ? home : "") + "/a" + (home ? home : "") + "b");
}

TEST_F(SettingsScreenTest, ThemeApplyNeedsAnExistingFile) {
  screen_->select_section(SettingsSection::Appearance);
  settle();
  // The temporary folder does exist, but as a folder. Existing is therefore not enough; the path
  // has to be a file.
  find<QLineEdit>(screen_.get(), "theme-file-input")->setText(QString::fromStdString(temp_.path().string()));
  click("th-apply");
  EXPECT_EQ(errors().back(),
            "Choose an existing theme .json file first, or create one with \"Save a template theme…\".");
  EXPECT_NE(screen_->settings_copy().theme, ThemeMode::Custom) << "a refused choice is not kept";
  EXPECT_NE(backend_->settings().theme, ThemeMode::Custom);
  // Nothing here creates this file. With the light theme chosen the path is stored all the same,
  // without its outer spaces, so only the custom theme insists on the file.
  find<QLineEdit>(screen_.get(), "theme-file-input")->setText(" /tmp/some theme.json ");
  click("th-light");
  EXPECT_EQ(backend_->settings().custom_theme_path, "/tmp/some theme.json");
  EXPECT_EQ(backend_->settings().theme, ThemeMode::Light);

  // Any text will do, as the save picker only needs a value to accept. The template lands in the
  // temporary folder under the proposed name.
  next_path_ = "chosen";
  click("th-template");
  const std::filesystem::path written = temp_.path() / "quarnel-theme.json";
  // Binary mode keeps line ends as they are in the file, so the comparison is byte for byte.
  std::ifstream in(written, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, theme_template_text());
  EXPECT_EQ(successes().back(), "Template saved to " + written.string());
  find<QLineEdit>(screen_.get(), "theme-file-input")->setText(QString::fromStdString(written.string()));
  // The same button that refused the folder now accepts the written template, which shows that the
  // template is itself a usable theme.
  click("th-apply");
  EXPECT_EQ(backend_->settings().theme, ThemeMode::Custom);
  // The custom theme is active in the whole process by now, so a built-in one is put back.
  apply_theme(ThemeMode::Light, std::nullopt);
}

TEST_F(SettingsScreenTest, TheDefaultsFormAppliesValidConfigurationsOnly) {
  std::vector<core::CrawlConfig> events;
  screen_->on_config_applied = [&](const core::CrawlConfig& config) { events.push_back(config); };
  core::CrawlConfig config = core::default_crawl_config();
  config.threads = 7;
  // Tab 40 does not exist. The number is brought down to the last tab, 11, instead of being
  // refused.
  screen_->open_crawl_defaults(config, 40);
  settle();
  EXPECT_EQ(screen_->current_section(), SettingsSection::Defaults);
  EXPECT_EQ(screen_->config_section_tab(), 11u);
  EXPECT_NE(find(screen_.get(), "config-page-11"), nullptr);
  EXPECT_NE(find(screen_.get(), "cfg-ok"), nullptr);

  // The cast is unchecked, so this id must belong to a line edit. The pointer is used again after
  // the failed attempt, which relies on the form keeping its widgets.
  auto* threads = static_cast<QLineEdit*>(screen_->config_dialog()->control("cfg-threads"));
  threads->setText("lots");
  click("cfg-ok");
  // A refused form neither reports a configuration nor raises a notice; the reason stands in the
  // form alone.
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(notices_.seen.empty());
  // The threads field's page comes up with the error on it.
  EXPECT_EQ(screen_->config_section_tab(), 6u);
  auto* error = static_cast<QLabel*>(shown("cfg-error"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text().toStdString(), "Threads: \"lots\" is not a valid number");

  // Correcting the text is enough to try again. The 9 must arrive in the callback and in the
  // stored settings, and the old error must go.
  threads->setText("9");
  click("cfg-ok");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].threads, 9u);
  EXPECT_EQ(backend_->settings().default_config.threads, 9u);
  EXPECT_EQ(successes(), std::vector<std::string>{"Crawl defaults saved. New crawls start with them."});
  EXPECT_EQ(shown("cfg-error"), nullptr);

  // The form is opened with 7 threads while 9 are stored, so neither number can be mistaken for
  // the default put in by the reset.
  screen_->open_crawl_defaults(config, 5);
  click("cfg-reset");
  EXPECT_EQ(screen_->config_section_tab(), 5u);
  EXPECT_EQ(static_cast<QLineEdit*>(screen_->config_dialog()->control("cfg-threads"))->text().toStdString(),
            std::to_string(core::default_crawl_config().threads));
  // Resetting changes only the form. The stored 9 stays until the form is confirmed.
  EXPECT_EQ(backend_->settings().default_config.threads, 9u);
}

// Numbers in the form follow the language: a saved decimal shows with its
// decimal mark, one typed in German reads in Japanese after the switch, and
// a field the form refuses brings its page up with the reason.
TEST_F(SettingsScreenTest, TheDefaultsFormsNumbersFollowTheLanguageAndAnErrorShowsItsPage) {
  core::CrawlConfig config = core::default_crawl_config();
  // That is 1572864 bytes, one and a half times 1048576, so the field reads "1,5" in German.
  config.max_page_bytes = 3 * 1048576 / 2;
  ASSERT_TRUE(apply_locale("de"));
  settle();
  screen_->open_crawl_defaults(config, 1);
  settle();
  auto* page_size = static_cast<QLineEdit*>(screen_->config_dialog()->control("cfg-max-page-size"));
  EXPECT_EQ(page_size->text().toStdString(), "1,5");
  // Typed with a German comma and not yet applied. The language switch has to rewrite it as "2.5",
  // or the Japanese form would face a number written for another language.
  page_size->setText("2,5");
  ASSERT_TRUE(apply_locale("ja"));
  settle();
  EXPECT_EQ(page_size->text().toStdString(), "2.5");
  click("cfg-ok");
  EXPECT_EQ(shown("cfg-error"), nullptr);
  // 2.5 times 1048576 is 2621440 bytes. Multiplying before halving keeps the integer arithmetic
  // exact.
  EXPECT_EQ(backend_->settings().default_config.max_page_bytes, 5u * 1048576 / 2);

  ASSERT_TRUE(apply_locale("en"));
  settle();
  // The form opens on page 0, away from the timeout field, so ending up on page 6 can only be the
  // work of the error.
  screen_->open_crawl_defaults(config, 0);
  settle();
  // 7.5 is a proper number in English, so this tests the rule for whole numbers and not the
  // reading of decimals.
  static_cast<QLineEdit*>(screen_->config_dialog()->control("cfg-timeout"))->setText("7.5");
  click("cfg-ok");
  EXPECT_EQ(screen_->config_section_tab(), 6u);
  EXPECT_NE(shown("config-page-6"), nullptr);
  auto* error = static_cast<QLabel*>(shown("cfg-error"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text().toStdString(), "Timeout (seconds): \"7.5\" is not a whole number");
}

// Custom rows come and go one at a time: the rows left keep their inputs
// (and what was typed there) under ids that follow their new places.
TEST_F(SettingsScreenTest, ACustomRowIsAddedAndRemovedAloneAndTheOthersStay) {
  screen_->open_crawl_defaults(core::default_crawl_config(), 8);
  settle();
  // A QPointer turns null when its widget is deleted, so the checks after the removal can tell a
  // kept page from one rebuilt under the same id.
  QPointer<QWidget> page = shown("config-page-8");
  ASSERT_TRUE(page);
  click("cfg-search-add");
  // The form starts without custom rows, so two clicks give rows 0 and 1.
  click("cfg-search-add");
  QPointer<QLineEdit> second = static_cast<QLineEdit*>(shown("cfg-search-name-1"));
  ASSERT_TRUE(second);
  QTest::keyClicks(second, "Sizes");
  // Removing the first row moves the second to place 0. The same input must survive with its text
  // and take the id "cfg-search-name-0".
  click("cfg-search-remove-0");
  ASSERT_TRUE(page);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->objectName().toStdString(), "cfg-search-name-0");
  EXPECT_EQ(second->text().toStdString(), "Sizes");
  EXPECT_EQ(shown("cfg-search-name-1"), nullptr);
  EXPECT_EQ(shown("config-page-8"), page.data()) << "the page itself stays";
}

TEST_F(SettingsScreenTest, TheLanguageSelectorSwitchesAtOnceAndSavesTheChoice) {
  auto* selector = find<QPushButton>(screen_.get(), "lang-select");
  ASSERT_NE(selector, nullptr);
  ASSERT_NE(selector->menu(), nullptr);
  QAction* deutsch = nullptr;
  for (QAction* item : selector->menu()->actions()) {
    // Only the start of the entry's text is compared, so anything after the name does not matter.
    if (item->text().startsWith(QStringLiteral("Deutsch"))) deutsch = item;
  }
  ASSERT_NE(deutsch, nullptr);
  deutsch->trigger();
  settle();
  EXPECT_EQ(current_locale(), "de");
  EXPECT_EQ(backend_->settings().language, "de");
  // The system entry saves no language and follows the system's (de-DE here).
  set_current_locale("en");
  // The selector is looked up again because the language switch may have replaced it. With the
  // locale back at English, the "de" expected below can only come from the system entry.
  selector = find<QPushButton>(screen_.get(), "lang-select");
  selector->menu()->actions().front()->trigger();
  settle();
  // No value is stored, rather than "de", so the choice keeps following the system.
  EXPECT_EQ(backend_->settings().language, std::nullopt);
  EXPECT_EQ(current_locale(), "de");
}

TEST_F(SettingsScreenTest, DataFolderSaveResetAndNotices) {
  screen_->select_section(SettingsSection::Data);
  settle();
  find<QLineEdit>(screen_.get(), "data-dir-input")->setText("   ");
  click("dd-save");
  EXPECT_EQ(successes(), std::vector<std::string>{"Saved. A changed data directory applies the next time Quarnel starts."});
  screen_->select_section(SettingsSection::Mcp);
  settle();
  // Typed but not applied, so the reset further down has to clear text that was never stored.
  find<QLineEdit>(screen_.get(), "import-dir-input")->setText("/somewhere");
  screen_->select_section(SettingsSection::About);
  settle();
  EXPECT_EQ(find<QLabel>(screen_.get(), "about-backend")->text().toStdString(), "Data backend: mock");
  EXPECT_FALSE(find<QPushButton>(screen_.get(), "check-updates")->isEnabled());
  EXPECT_EQ(find<QLabel>(screen_.get(), "update-status")->text().toStdString(),
            "Updates are only available in the installed app.");
  // The licence text is first written to the temporary folder, then its address is handed over to
  // be opened.
  click("licenses");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(temp_.path() / "Quarnel Third-Party Licences.txt"));
  click("factory-reset");
  QWidget* dialog = nullptr;
  // The confirmation is a window of its own, so it is searched for among the application's
  // top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("reset-dialog") && w->isVisible()) dialog = w;
  }
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QWidget*>("confirm-ok"), Qt::LeftButton);
  // The first success was the data folder's save; the second is the reset reporting that it is
  // done.
  ASSERT_TRUE(settle_until([&] { return successes().size() == 2; }));
  // The reset also applies the system's language (de-DE here).
  EXPECT_EQ(current_locale(), "de");
  // The expected text is translated at this point because the locale has just turned German.
  EXPECT_EQ(successes().back(), translate("settings.reset.done").str());
  screen_->select_section(SettingsSection::Mcp);
  settle();
  ASSERT_NE(find<QLineEdit>(screen_.get(), "import-dir-input"), nullptr);
  EXPECT_EQ(find<QLineEdit>(screen_.get(), "import-dir-input")->text(), QString());
  screen_->select_section(SettingsSection::Data);
  settle();
  ASSERT_NE(find<QLineEdit>(screen_.get(), "data-dir-input"), nullptr);
  // The reset empties the import folder field but leaves the data folder field showing its three
  // spaces.
  EXPECT_EQ(find<QLineEdit>(screen_.get(), "data-dir-input")->text(), QStringLiteral("   "));
}

TEST_F(SettingsScreenTest, TheBrowserDownloadShowsItsProgressThroughThePoll) {
  screen_->select_section(SettingsSection::Rendering);
  settle();
  click("chr-dl");
  // The wait polls on every turn, because the download's state reaches the card through the poll.
  ASSERT_TRUE(settle_until([&] {
    screen_->poll_status();
    return shown("chr-re") != nullptr;
  }));
  EXPECT_EQ(shown("chr-dl"), nullptr);
}

// A failed download keeps a way to try again: the card shows the failure and
// a download button, which starts the download anew.
TEST(SettingsScreenBrowser, AFailedDownloadKeepsItsDownloadButton) {
  register_translations();
  set_current_locale("en");
  // Reports a failure until an installation has been asked for, then passes on the wrapped
  // backend's status. The counter tells the test how often the button really started one.
  class FailedOnce : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    BrowserStatus chromium_status() override {
      if (installs == 0) return browser_status::Failed{"The browser download server could not be reached"};
      return ForwardingBackend::chromium_status();
    }
    void install_chromium() override {
      ++installs;
      ForwardingBackend::install_chromium();
    }
    int installs = 0;
  };
  auto backend = std::make_shared<FailedOnce>(
      std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()));
  SettingsScreen screen(backend);
  screen.set_notice_sink([](ui::ToastKind, const std::string&) {});
  screen.resize(1280, 900);
  screen.show();
  screen.select_section(SettingsSection::Rendering);
  // The poll fetches the failed status, so the card is already in that state when the button is
  // searched for.
  screen.poll_status();
  settle();
  QPushButton* retry = nullptr;
  // Widgets kept in hidden parts are still found by their id, so only one that shows counts.
  for (auto* button : screen.findChildren<QPushButton*>(QStringLiteral("chr-retry"))) {
    if (button->isVisibleTo(&screen)) retry = button;
  }
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), ui::tr_key("settings.rendering.download"));
  QTest::mouseClick(retry, Qt::LeftButton);
  settle();
  EXPECT_EQ(backend->installs, 1);
}

// The server's state changes while the user holds the language menu and,
// in the server's section, its port field: both stay, the menu's pick
// applies, and the section keeps every widget it had.
TEST(SettingsScreenHeld, StatusPollsLeaveWhatTheUserHoldsAndTheWidgetsInPlace) {
  register_translations();
  set_current_locale("en");
  // Gives a different answer on every call: the first is stopped at port 8701, the second running
  // at 8702. No two polls see the same state, so the screen always has a reason to update.
  class MovingStatus : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    McpServerStatus mcp_server_status() override {
      McpServerStatus status;
      status.running = (++polls % 2) == 0;
      status.address = "http://127.0.0.1:" + std::to_string(8700 + polls) + "/mcp";
      return status;
    }
    int polls = 0;
  };
  auto backend = std::make_shared<MovingStatus>(
      std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()));
  SettingsScreen screen(backend);
  screen.set_notice_sink([](ui::ToastKind, const std::string&) {});
  screen.resize(1280, 900);
  screen.show();
  settle();

  auto* selector = find<QPushButton>(&screen, "lang-select");
  ASSERT_NE(selector, nullptr);
  QPointer<QMenu> menu(selector->menu());
  // Remembers the widgets present now, so that gone() can later count those that were deleted.
  const testing::WidgetCensus appearance(&screen);
  bool alive = false;
  // showMenu() does not return until the menu closes, so the polls and checks run from a timer
  // inside its event loop.
  QTimer::singleShot(50, &screen, [&] {
    for (int i = 0; i < 4; ++i) screen.poll_status();
    QApplication::processEvents();
    // Widgets given up with deleteLater() are deleted here. Otherwise a menu already due for
    // deletion would still look alive in the next line.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alive = menu && menu->isVisible();
    for (QAction* item : menu->actions()) {
      if (item->text().startsWith(QStringLiteral("Deutsch"))) item->trigger();
    }
    // Closing the menu is what lets showMenu() return and the test go on.
    menu->close();
  });
  selector->showMenu();
  // Stays false if the timer never ran, so a skipped check cannot pass.
  EXPECT_TRUE(alive);
  EXPECT_EQ(appearance.gone(), 0u) << "the polls rebuilt nothing";
  settle();
  EXPECT_EQ(current_locale(), "de");
  set_current_locale("en");
  // The locale was set directly, so the screen is asked to draw itself again in English.
  screen.render();
  settle();

  screen.select_section(SettingsSection::Mcp);
  settle();
  QPointer<QLineEdit> port = find<QLineEdit>(&screen, "port-input");
  ASSERT_TRUE(port);
  port->setFocus();
  // The digit is left unapplied, so it would be lost if a poll wrote the stored port back or
  // replaced the field.
  QTest::keyClicks(port, "9");
  const testing::WidgetCensus mcp(&screen);
  auto* line = find<QLabel>(&screen, "mcp-status-line");
  const QString before = line->text();
  // The address contains the number of calls so far, so the status line must read differently
  // after these polls.
  for (int i = 0; i < 3; ++i) screen.poll_status();
  settle();
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->hasFocus());
  EXPECT_TRUE(port->text().endsWith(QLatin1Char('9')));
  EXPECT_NE(find<QLabel>(&screen, "mcp-status-line")->text(), before) << "the line follows the server";
  // The same label has to carry the new text; a replacement under the same id would fail here.
  EXPECT_EQ(find<QLabel>(&screen, "mcp-status-line"), line);
  EXPECT_EQ(mcp.gone(), 0u);
  EXPECT_EQ(mcp.added(), 0u);
}

}  // namespace
}  // namespace quarnel::app::screens
