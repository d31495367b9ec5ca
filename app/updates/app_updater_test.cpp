// The window's side of the updater: the handle, what the menu and the
// sidebar read of it, the restart into a staged update and the listener
// that redraws the views.
#include "app/updates/app_updater.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_clock.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/updates/settings_updater_source.h"
#include "app/updates/update_listener.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"
#include "updater/test_feed.h"
#include "updater/update_state_file.h"

namespace quarnel::app {
namespace {

// An updater that says what it is told and records what it is asked.
class FakeUpdater final : public AppUpdater {
 public:
  UpdateStatus shown;
  bool applies = true;
  int applied = 0;
  std::function<void()> listener;
  UpdateState state() const override { return shown.state; }
  bool check_now() override { return true; }
  UpdateStatus status() const override { return shown; }
  bool auto_check() const override { return shown.auto_check; }
  std::optional<std::string> set_auto(bool value) override {
    shown.auto_check = value;
    return std::nullopt;
  }
  bool apply_staged_update() override {
    ++applied;
    return applies && shown.state == UpdateState::Ready;
  }
  void set_listener(std::function<void()> l) override { listener = std::move(l); }
  std::string feed_url() const override { return "https://feed.example/latest.json"; }
};

class AppUpdaterHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
  void TearDown() override { set_updater_handle(nullptr, updater::UpdaterAbsence::not_installed); }
  std::shared_ptr<FakeUpdater> install(UpdateState state, std::optional<std::string> version = std::nullopt) {
    auto fake = std::make_shared<FakeUpdater>();
    fake->shown.state = state;
    fake->shown.version = std::move(version);
    set_updater_handle(fake, std::nullopt);
    return fake;
  }
};

TEST_F(AppUpdaterHandle, TheMenuAndTheSidebarFollowTheState) {
  set_updater_handle(nullptr, updater::UpdaterAbsence::feed_not_configured);
  EXPECT_EQ(updater_availability(), UpdaterAvailability::absent);
  EXPECT_EQ(staged_update_version(), std::nullopt);
  EXPECT_EQ(updater_absence_text(updater_absence()),
            "This build has no update feed configured, so it does not update itself.");
  EXPECT_EQ(updater_absence_text(updater::UpdaterAbsence::not_installed),
            "Updates are only available in the installed app.");
  const struct {
    UpdateState state;
    UpdaterAvailability availability;
  } cases[] = {{UpdateState::Idle, UpdaterAvailability::ready},
               {UpdateState::Checking, UpdaterAvailability::busy},
               {UpdateState::Downloading, UpdaterAvailability::busy},
               {UpdateState::Unavailable, UpdaterAvailability::busy},
               {UpdateState::Failed, UpdaterAvailability::ready},
               {UpdateState::Ready, UpdaterAvailability::ready}};
  for (const auto& c : cases) {
    install(c.state, "1.1.0");
    EXPECT_EQ(updater_availability(), c.availability) << static_cast<int>(c.state);
    EXPECT_EQ(staged_update_version().has_value(), c.state == UpdateState::Ready) << static_cast<int>(c.state);
  }
}

TEST_F(AppUpdaterHandle, RestartShutsDownAndQuitsOnlyWhenTheInstallerRuns) {
  auto backend = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  QWidget window;
  auto* root = new QuarnelApp(backend, &window);
  int quits = 0;
  RootHooks hooks;
  hooks.quit_application = [&] { ++quits; };
  root->set_hooks(hooks);

  // No updater, or one that is not ready: the error toast, and the program stays.
  root->restart_to_update();
  auto fake = install(UpdateState::Checking);
  root->restart_to_update();
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(root->visible_toasts().size(), 2u);
  EXPECT_EQ(root->visible_toasts().back(), translate("shell.updates.restart_failed").str());

  // Ready, but the installer cannot start; then it can.
  fake->shown.state = UpdateState::Ready;
  fake->shown.version = "1.1.0";
  fake->applies = false;
  root->render();
  auto* restart = root->findChild<QPushButton*>("sidebar-restart");
  ASSERT_NE(restart, nullptr);
  auto* footer = root->findChild<QWidget*>("sidebar-update");
  EXPECT_FALSE(footer->isHidden());
  EXPECT_EQ(root->findChild<QLabel*>("sidebar-update-text")->text(), QStringLiteral("Version 1.1.0 is ready"));
  restart->click();
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(root->visible_toasts().size(), 3u);
  fake->applies = true;
  restart->click();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(fake->applied, 3);
  EXPECT_EQ(root->visible_toasts().size(), 3u) << "no toast when the installer runs";
  fake->shown.state = UpdateState::Idle;
  root->render();
  EXPECT_TRUE(footer->isHidden());
}

TEST_F(AppUpdaterHandle, CheckForUpdatesSaysWhyNoneStarts) {
  auto backend = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  QWidget window;
  auto* root = new QuarnelApp(backend, &window);
  set_updater_handle(nullptr, updater::UpdaterAbsence::feed_not_configured);
  root->dispatch(Action::CheckForUpdates);
  ASSERT_EQ(root->visible_toasts().size(), 1u);
  EXPECT_EQ(root->visible_toasts().back(), updater_absence_text(updater::UpdaterAbsence::feed_not_configured));
  install(UpdateState::Downloading);
  root->dispatch(Action::CheckForUpdates);
  EXPECT_EQ(root->visible_toasts().back(), translate("shell.updates.check_in_progress").str());
  install(UpdateState::Idle);
  root->dispatch(Action::CheckForUpdates);
  EXPECT_EQ(root->visible_toasts().size(), 2u) << "a check that starts shows nothing";
}

TEST_F(AppUpdaterHandle, TheListenerRedrawsTheViewsThatStillExist) {
  FakeUpdater fake;
  install_update_listener(nullptr, nullptr, nullptr, nullptr, nullptr);  // no updater: nothing
  auto root = std::make_unique<QObject>();
  auto settings = std::make_unique<QObject>();
  int root_draws = 0;
  int settings_draws = 0;
  install_update_listener(&fake, root.get(), [&] { ++root_draws; }, settings.get(), [&] { ++settings_draws; });
  ASSERT_TRUE(fake.listener);
  std::thread([&] { fake.listener(); }).join();
  EXPECT_EQ(root_draws, 0) << "the updater's thread only queues";
  QCoreApplication::processEvents();
  EXPECT_EQ(root_draws, 1);
  EXPECT_EQ(settings_draws, 1);
  settings.reset();
  fake.listener();
  QCoreApplication::processEvents();
  EXPECT_EQ(root_draws, 2);
  EXPECT_EQ(settings_draws, 1) << "a dropped settings screen is skipped";
  // A second installation replaces the first: one redraw per change.
  install_update_listener(&fake, root.get(), [&] { ++root_draws; }, nullptr, nullptr);
  fake.listener();
  QCoreApplication::processEvents();
  EXPECT_EQ(root_draws, 3);
}

// What the settings section reads: the handle as it is now, the check button
// enabled only in the states a check can start from, and the automatic
// switch reaching the updater.
TEST_F(AppUpdaterHandle, TheSettingsSectionReadsTheCurrentHandle) {
  SettingsUpdaterSource source;
  set_updater_handle(nullptr, updater::UpdaterAbsence::not_installed);
  EXPECT_EQ(source.read().status.state, UpdateState::Unavailable);
  EXPECT_FALSE(source.read().can_check_now);
  source.set_auto(true);  // no updater: nothing to reach

  const struct {
    UpdateState state;
    bool can_check;
  } cases[] = {{UpdateState::Idle, true},        {UpdateState::Checking, false}, {UpdateState::Downloading, false},
               {UpdateState::Ready, true},       {UpdateState::Failed, true},    {UpdateState::Unavailable, false}};
  for (const auto& c : cases) {
    auto fake = install(c.state, "1.1.0");
    fake->shown.notes = "Faster crawls.";
    const screens::UpdaterReading reading = source.read();
    EXPECT_EQ(reading.status.state, c.state);
    EXPECT_EQ(reading.can_check_now, c.can_check) << static_cast<int>(c.state);
    EXPECT_EQ(reading.release_notes, "Faster crawls.");
    EXPECT_EQ(reading.status.version, "1.1.0");
    EXPECT_EQ(reading.feed_address, "https://feed.example/latest.json");
    EXPECT_FALSE(reading.automatic);
    source.set_auto(true);
    EXPECT_TRUE(source.read().automatic);
  }
}

// The whole way on a real updater in an installed copy: the menu's check
// against a signed feed on loopback stages the release, the listener redraws
// the sidebar from the updater's thread, and the restart starts the staged
// installer, then shuts the backend down and quits.
TEST_F(AppUpdaterHandle, CheckForUpdatesStagesTheReleaseAndTheRestartStartsIt) {
  namespace fs = std::filesystem;
  updater::test::TestFeed feed;
  feed.release("1.1.0", updater::test::installer_bytes("1.1.0"));
  testing::TempDir dir;
  dir.write("bin/quarnel", "program");
  dir.write("bin/quarnel-cli", "console");
  const fs::path data_dir = dir.path() / "data";
  // Automatic checks off: only the menu's check runs.
  updater::save_update_state(data_dir, updater::Persisted{.auto_check = false});
  std::vector<fs::path> started;
  updater::UpdaterSettings settings;
  settings.data_dir = data_dir;
  settings.feed_url = feed.manifest_url();
  settings.key_text = feed.key.public_text();
  settings.running_version = "1.0.2";
  settings.platform = &updater::linux_platform();
  settings.program_path = dir.path() / "bin/quarnel";
  settings.start_process = [&](const fs::path& program, std::span<const std::string_view>) {
    started.push_back(program);
    return true;
  };
  const std::shared_ptr<updater::Updater> real = updater::start_updater(std::move(settings)).updater;
  ASSERT_NE(real, nullptr);
  set_updater_handle(wrap_updater(real), std::nullopt);

  auto backend = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  QWidget window;
  auto* root = new QuarnelApp(backend, &window);
  int quits = 0;
  RootHooks hooks;
  hooks.quit_application = [&] { ++quits; };
  root->set_hooks(hooks);
  auto* footer = root->findChild<QWidget*>("sidebar-update");
  ASSERT_NE(footer, nullptr);
  EXPECT_TRUE(footer->isHidden());

  root->dispatch(Action::CheckForUpdates);
  EXPECT_TRUE(root->visible_toasts().empty()) << "a check that starts says nothing";
  // The check runs on the updater's own thread; the sidebar follows it.
  EXPECT_TRUE(testing::eventually([&] {
    QCoreApplication::processEvents();
    return !footer->isHidden();
  }));
  EXPECT_EQ(root->findChild<QLabel*>("sidebar-update-text")->text(), QStringLiteral("Version 1.1.0 is ready"));
  // The state file is written just after the state the sidebar reads.
  EXPECT_TRUE(testing::eventually([&] { return updater::load_update_state(data_dir).staged_version == "1.1.0"; }));

  root->findChild<QPushButton*>("sidebar-restart")->click();
  EXPECT_EQ(quits, 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].filename(), "Quarnel-1.1.0-x64-setup.run.applying");
  EXPECT_TRUE(root->visible_toasts().empty());
  real->stop();
}

}  // namespace
}  // namespace quarnel::app
