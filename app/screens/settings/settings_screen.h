// SettingsScreen: the last screen of the window, eight sections beside a
// section list. It keeps working copies of the settings record and of the
// browser, MCP server and background-service status, saves the whole record
// after each change, runs the slow backend operations (the server start, the
// background service, the factory reset, status queries) off the UI thread
// and reports every outcome as a notice of the window.
//
// Each section is built the first time it is shown and kept; render() brings
// the shown one up to the screen's fields in place, so a status that changes
// while the user holds a switch, a menu or a field leaves them where they
// are. Only another language or theme builds the sections again, once no
// menu of theirs is open. The root view must set the notice sink before the
// screen is shown; the platform hooks default to the system's dialogs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/screens/settings/settings_sections.h"
#include "app/ui/toast.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quarnel::app::screens {

class ConfigDialog;

// What the three browse buttons ask of the path picker.
struct PathRequest {
  std::string prompt;
  bool files = false;
  bool folders = false;
};

// The screen's reach into the platform; tests replace each with a recorder.
struct SettingsPlatform {
  // Answers later with the first chosen path, or none (cancelled, failed).
  std::function<void(const PathRequest&, QWidget* over, std::function<void(std::optional<std::string>)>)> pick_path;
  // The save dialog of the theme template, starting in the working folder.
  std::function<void(const std::string& suggested_name, QWidget* over,
                     std::function<void(std::optional<std::string>)>)>
      pick_save_path;
  std::function<void(const std::string& path)> reveal;
  std::function<void(const std::string& address)> open_address;
  std::function<std::vector<std::string>()> system_languages;
  std::function<std::string()> temp_folder;
};
SettingsPlatform system_settings_platform();

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsScreen(BackendHandle backend, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  void set_notice_sink(std::function<void(ui::ToastKind, const std::string&)> sink) { notice_ = std::move(sink); }
  void set_platform(SettingsPlatform platform) { platform_ = std::move(platform); }
  // The screen's event: the configuration of a valid Apply of the defaults.
  std::function<void(const core::CrawlConfig&)> on_config_applied;
  // A window action the screen's controls dispatch (CheckForUpdates).
  std::function<void(Action)> dispatch_action;

  // Entry points of the root view and the screenshot mode.
  void reload();
  void select_section(SettingsSection section);
  void select_section_by_name(std::string_view text);
  void open_crawl_defaults(const core::CrawlConfig& config, std::size_t page);
  // The status figures, and the stored settings read again off the UI
  // thread: what another window or program saved since shows in the forms
  // (follow_stored_settings).
  void poll_status();
  void change_background_service(bool install);
  void set_selected_mcp_client(std::size_t index);

  // The screen's one way of changing a setting: `change` is made on a copy
  // of the screen's settings, which is saved and taken only when stored;
  // otherwise the backend's text is shown and nothing changes (the controls
  // go back to what is stored). True when stored.
  bool change_settings(const std::function<void(DesktopSettings&)>& change);
  void render();

  // Read by tests and the staging steps.
  const BackendHandle& backend() const { return backend_; }
  const DesktopSettings& settings_copy() const { return settings_; }
  SettingsSection current_section() const { return current_section_; }
  const McpServerStatus& mcp_status() const { return mcp_status_; }
  const std::optional<BackgroundServiceStatus>& background_status() const { return background_status_; }
  bool background_busy() const { return background_busy_; }
  bool background_checking() const { return background_checking_; }
  std::size_t selected_mcp_client() const { return selected_mcp_client_; }
  std::size_t config_section_tab() const { return config_section_tab_; }
  ConfigDialog* config_dialog() const { return config_dialog_.get(); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // A section's widget, built the first time it is shown and kept for the
  // language and theme it was built in; `update` brings it to the screen's
  // fields. The footer, when there is one, stands under the scrolling body.
  struct KeptSection {
    QWidget* widget = nullptr;
    QWidget* footer = nullptr;
    std::function<void(const ui::UiPalette&)> update;
  };

  void push_notice(ui::ToastKind kind, const std::string& text);
  // The settings as stored now, read in the background; an answer that a
  // save of this screen overtook is dropped.
  void read_stored_settings();
  // The screen's copy becomes `now`; each input and field the user has not
  // changed since shows its stored value, what the user typed stays.
  void follow_stored_settings(DesktopSettings now);
  void build_frame();
  void refresh_placeholders();
  void stash_inputs();
  // Drops every kept section; each is built again when next shown.
  void drop_sections();
  void update_section_list(const ui::UiPalette& palette);
  KeptSection build_section(SettingsSection section, const ui::UiPalette& palette);
  void prompt_for_path(QLineEdit* target, const PathRequest& request);

  // Sections.
  KeptSection build_appearance(const ui::UiPalette& palette);
  KeptSection build_rendering_section(const ui::UiPalette& palette);
  KeptSection build_mcp(const ui::UiPalette& palette);
  KeptSection build_cli_section(const ui::UiPalette& palette);
  KeptSection build_background(const ui::UiPalette& palette);
  KeptSection build_data_section(const ui::UiPalette& palette);
  KeptSection build_defaults_section(const ui::UiPalette& palette);
  KeptSection build_updates(const ui::UiPalette& palette);

  // Actions.
  void set_theme_choice(ThemeMode choice);
  void set_language(const std::optional<std::string>& code);
  void save_theme_template();
  void request_browser_install();
  void set_cli_enabled(bool on);
  void save_data_dir();
  void reveal_data_dir();
  void set_autosave(bool on);
  void set_confirm_on_quit(bool on);
  void open_reset_dialog();
  void reset_all_data();
  void finish_reset(const Failable<void>& result);
  // The typed port, or none after telling the user it is not one.
  std::optional<std::uint16_t> typed_port();
  void apply_port();
  void toggle_mcp_server(bool on);
  void apply_mcp_start_result(const Failable<McpServerStatus>& result);
  void toggle_token_visible();
  void copy_with_notice(const std::string& text, const std::string& notice);
  void regenerate_token();
  void apply_import_dir();
  void refresh_mcp_client_snippets();
  void reset_defaults_form();
  void apply_as_defaults();
  void refresh_background_status();
  void apply_background_service_result(const Failable<BackgroundServiceStatus>& result, bool install);
  void apply_background_status_result(const Failable<BackgroundServiceStatus>& result);
  void open_notices_file();
  std::string resolved_language(const std::optional<std::string>& code) const;

  BackendHandle backend_;
  std::function<void(ui::ToastKind, const std::string&)> notice_;
  SettingsPlatform platform_;

  DesktopSettings settings_;
  McpServerStatus mcp_status_;
  BrowserStatus chromium_status_;
  std::optional<std::string> chromium_path_;
  std::vector<McpSnippet> mcp_client_snippets_;
  std::optional<BackgroundServiceStatus> background_status_;

  // Inputs kept across renders; `input_holder_` owns them while no section shows them.
  std::unique_ptr<QWidget> input_holder_;
  QLineEdit* theme_file_input_ = nullptr;
  QLineEdit* data_dir_input_ = nullptr;
  QLineEdit* port_input_ = nullptr;
  QLineEdit* token_input_ = nullptr;
  QLineEdit* import_dir_input_ = nullptr;

  SettingsSection current_section_ = SettingsSection::Appearance;
  std::size_t cli_command_tab_ = 0;
  std::size_t selected_mcp_client_ = 0;
  std::size_t config_section_tab_ = 0;
  std::shared_ptr<float> cli_tabs_width_ = std::make_shared<float>(640.0f);
  std::shared_ptr<float> mcp_client_tabs_width_ = std::make_shared<float>(640.0f);
  std::shared_ptr<float> config_tabs_width_ = std::make_shared<float>(640.0f);
  bool token_visible_ = false;
  bool notes_expanded_ = false;
  std::unique_ptr<ConfigDialog> config_dialog_;
  bool background_busy_ = false;
  bool reading_stored_ = false;
  // Counts this screen's saves and reads on the UI thread, so that a
  // background read begun before one is dropped.
  std::uint64_t stored_reads_ = 0;
  bool background_checking_ = false;
  std::uint64_t locale_revision_ = 0;

  // The frame.
  QWidget* section_list_ = nullptr;
  std::vector<QWidget*> section_items_;
  QLabel* header_title_ = nullptr;
  QLabel* header_subtitle_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* footer_slot_ = nullptr;
  std::array<KeptSection, 8> sections_{};
  SettingsSection rendered_section_ = SettingsSection::Appearance;
  // The language and theme the kept sections were built in.
  std::uint64_t sections_locale_ = 0;
  QString sections_theme_;
  bool rendering_ = false;
  bool render_pending_ = false;
};

}  // namespace quarnel::app::screens
