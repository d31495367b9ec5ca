// The settings screen on the service backend: what the window saves is read
// back by the next start on the same data folder, and the background service
// is installed and removed in a scratch home.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/settings/settings_screen.h"
#include "app/window/theme.h"
#include "app/ui/toggle_switch.h"
#include "service/service_testing.h"
#include "testing/curl_client.h"
#include "testing/free_port.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;
using testing::find;
using testing::settle;
using testing::settle_until;

struct ServiceSettings {
  std::shared_ptr<ServiceBackend> backend;
  std::unique_ptr<SettingsScreen> screen;
  testing::Notices notices;

  explicit ServiceSettings(const fs::path& data) {
    register_translations();
    set_current_locale("en");
    backend = app::testing::open_backend(data);
    screen = std::make_unique<SettingsScreen>(backend);
    screen->set_notice_sink(notices.sink());
    SettingsPlatform platform = system_settings_platform();
    platform.reveal = [](const std::string&) {};
    platform.open_address = [](const std::string&) {};
    screen->set_platform(std::move(platform));
    screen->resize(1280, 900);
    screen->show();
    settle();
  }
  ~ServiceSettings() {
    screen.reset();
    backend->shutdown();
    apply_theme(ThemeMode::Light, std::nullopt);
  }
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
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  const fs::path data = dir / "data";
  {
    ServiceSettings s(data);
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
    EXPECT_TRUE(s.notices.texts(ui::ToastKind::Error).empty());
  }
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
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Not a directory"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
  EXPECT_EQ(s.backend->settings().data_dir, (dir / "data").string());
}

TEST(SettingsOnTheService, TheMcpSwitchStartsAndStopsTheRealServerOnTheChosenPort) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  ServiceSettings s(dir / "data");
  s.show(SettingsSection::Mcp);
  const std::string port = std::to_string(quarnel::testing::free_port());
  find<QLineEdit>(s.screen.get(), "port-input")->setText(QString::fromStdString(port));
  s.click("port-apply");
  s.click("mcp-switch");
  ASSERT_TRUE(settle_until([&] { return s.screen->mcp_status().running; })) << s.screen->mcp_status().error.value_or("");
  EXPECT_TRUE(s.backend->settings().mcp_enabled);
  EXPECT_NE(s.screen->mcp_status().address.find(":" + port + "/mcp"), std::string::npos);
  EXPECT_TRUE(find<QLabel>(s.screen.get(), "snippet-0")->text().contains(QString::fromStdString(":" + port)));
  // Listening, and a request without the token is turned away.
  const std::string url = "http://127.0.0.1:" + port + "/mcp";
  EXPECT_EQ(quarnel::testing::CurlClient().get(url).status, 401);

  s.click("mcp-switch");
  EXPECT_FALSE(s.backend->mcp_server_status().running);
  EXPECT_FALSE(s.backend->settings().mcp_enabled);
  EXPECT_NE(quarnel::testing::CurlClient().get(url).code, CURLE_OK);
}

TEST(SettingsOnTheService, TheBackgroundServiceIsInstalledAndRemovedInAScratchHome) {
  quarnel::testing::TempDir dir;
  service::testing::ScopedEnv home("HOME", dir.path().string());
  service::testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  // The unit tool of this test records its calls; the console program is a stub.
  dir.write("bin/systemctl", "#!/bin/sh\necho \"$@\" >> \"" + (dir / "calls").string() + "\"\n");
  dir.write("bin/quarnel-cli", "#!/bin/sh\n");
  fs::permissions(dir / "bin" / "systemctl", fs::perms::owner_all);
  fs::permissions(dir / "bin" / "quarnel-cli", fs::perms::owner_all);
  service::testing::ScopedEnv path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  dir.write("data/settings.json", "{\"cli_path\": \"" + (dir / "bin" / "quarnel-cli").string() + "\"}");

  ServiceSettings s(dir / "data");
  s.show(SettingsSection::Cli);
  s.click("cli-switch");
  s.show(SettingsSection::Background);
  ASSERT_TRUE(settle_until([&] { return s.screen->background_status().has_value(); }));
  EXPECT_FALSE(s.screen->background_status()->installed);
  s.click("bg-install");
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
  EXPECT_EQ(service::testing::slurp(dir / "calls"),
            "--user daemon-reload\n--user enable quarnel-scheduler.service\n--user restart quarnel-scheduler.service\n"
            "--user disable --now quarnel-scheduler.service\n--user daemon-reload\n");
}

}  // namespace
}  // namespace quarnel::app::screens
