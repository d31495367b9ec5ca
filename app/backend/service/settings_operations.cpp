// The settings screen's joined record (the desktop's gui-settings.json and
// the shared settings.json), crawl profiles, the managed browser and the
// background scheduler's autostart entry.
#include "app/backend/service/expand_home.h"
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "core/fs/typed_path.h"
#include "core/text/unicode.h"
#include "service/browser/browser_install_task.h"
#include "service/data_dir/data_dir.h"
#include "service/settings/mcp_port.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace {

BackgroundServiceStatus shown_status(const service::BackgroundServiceStatus& status) {
  return {status.program.string(), status.registered_in, status.log_path.string(), status.installed, status.running,
          status.platform};
}

// The change that puts back what `patch` changed in `stored`.
service::SettingsPatch undo_patch(const service::Settings& stored, const service::SettingsPatch& patch,
                                  const fs::path& data_dir) {
  service::SettingsPatch undo;
  if (patch.data_dir) undo.data_dir = data_dir.string();
  if (patch.theme) undo.theme = stored.theme;
  if (patch.mcp_enabled) undo.mcp_enabled = stored.mcp.enabled;
  if (patch.mcp_port) undo.mcp_port = stored.mcp.port;
  if (patch.mcp_import_dir) undo.mcp_import_dir = std::optional<std::optional<std::string>>(stored.mcp.import_dir);
  if (patch.language) undo.language = std::optional<std::optional<std::string>>(stored.language);
  if (patch.cli_enabled) undo.cli_enabled = stored.cli.enabled;
  return undo;
}

// The desktop's own members, as the window reads them.
void copy_desktop_members(const service::GuiSettings& gui, DesktopSettings& out) {
  out.theme = gui.theme;
  out.custom_theme_path = gui.custom_theme_path;
  out.default_config = gui.default_config;
  out.recent_urls = gui.recent_urls;
  out.use_system_chrome = gui.use_system_chrome;
  out.autosave = gui.autosave;
  out.confirm_on_quit = gui.confirm_on_quit;
}

}  // namespace

std::string expand_home(const std::string& text) {
  if (text != "~" && !text.starts_with("~/")) return text;
  auto home = service::home_dir();
  if (!home) return text;
  if (text == "~") return home->string();
  return (*home / text.substr(2)).string();
}

DesktopSettings ServiceBackend::settings() {
  Impl& s = *impl_;
  const service::Settings shared = s.service.settings();
  DesktopSettings out;
  {
    std::lock_guard lock(s.gui_mutex);
    copy_desktop_members(s.gui, out);
  }
  if (shared.mcp.token) {
    out.mcp_token = *shared.mcp.token;
  } else if (auto token = s.service.ensure_mcp_token()) {
    out.mcp_token = *token;
  }
  if (!out.custom_theme_path) {
    if (const auto* path = std::get_if<std::string>(&shared.theme)) out.custom_theme_path = *path;
  }
  out.data_dir = s.service.data_dir().string();
  out.mcp_import_dir = shared.mcp.import_dir;
  out.mcp_port = shared.mcp.port;
  out.mcp_enabled = shared.mcp.enabled;
  out.language = shared.language;
  out.cli_enabled = shared.cli.enabled;
  return out;
}

Failable<void> ServiceBackend::save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) {
  Impl& s = *impl_;
  auto changed = [&](auto DesktopSettings::*member) { return !(settings.*member == as_read.*member); };
  // The service's rule, told in the window's words.
  if (changed(&DesktopSettings::mcp_port) && service::refuse_mcp_port(settings.mcp_port)) {
    const TextArg bounds[] = {arg("low", service::kLowestMcpPort), arg("high", service::kHighestMcpPort)};
    return core::fail(translate("backend.error.mcp_port", std::nullopt, bounds).str());
  }
  const service::Settings stored = s.service.settings();
  const std::uint16_t stored_port = stored.mcp.port;

  // Only what this change changed goes into the shared settings: the service
  // applies it to settings.json as it reads under its lock, so that another
  // window's or the console's change to the other members stays.
  // The theme file is kept full, in the desktop's file as in the shared one:
  // the next start may be from another folder.
  std::optional<std::string> theme_file;
  if (settings.custom_theme_path && !core::text::trim_white_space(*settings.custom_theme_path).empty()) {
    auto full = core::fs::absolute_as_typed(fs::path(*settings.custom_theme_path));
    if (!full) return core::fail(settings_not_saved_text(service::ServiceError::from_core(full.error()),
                                                         s.service.data_dir() / "gui-settings.json"));
    theme_file = full->string();
  }

  service::SettingsPatch patch;
  if (changed(&DesktopSettings::data_dir)) {
    const std::string expanded = expand_home(settings.data_dir);
    if (!core::text::trim_white_space(settings.data_dir).empty() &&
        !service::same_path(fs::path(expanded), s.service.data_dir())) {
      patch.data_dir = expanded;
    }
  }
  if (changed(&DesktopSettings::theme) || changed(&DesktopSettings::custom_theme_path)) {
    if (settings.theme == ThemeMode::Light) {
      patch.theme = service::LightTheme{};
    } else if (settings.theme == ThemeMode::Custom && theme_file) {
      patch.theme = *theme_file;
    }
  }
  if (changed(&DesktopSettings::mcp_enabled)) patch.mcp_enabled = settings.mcp_enabled;
  if (changed(&DesktopSettings::mcp_port)) patch.mcp_port = settings.mcp_port;
  if (changed(&DesktopSettings::mcp_import_dir)) {
    std::optional<std::string> import_dir;
    if (settings.mcp_import_dir) {
      const std::string_view trimmed = core::text::trim_white_space(*settings.mcp_import_dir);
      if (!trimmed.empty()) import_dir = std::string(trimmed);
    }
    patch.mcp_import_dir = std::optional<std::optional<std::string>>(import_dir);
  }
  if (changed(&DesktopSettings::language)) patch.language = std::optional<std::optional<std::string>>(settings.language);
  if (changed(&DesktopSettings::cli_enabled)) patch.cli_enabled = settings.cli_enabled;
  if (auto updated = s.service.update_settings(patch); !updated) {
    // A settings.json that cannot be written is named with its cause; a
    // refused value (a data folder, a port) says what was refused.
    return core::fail(settings_not_saved_text(updated.error(), s.service.data_dir() / "settings.json"));
  }

  {
    std::lock_guard lock(s.gui_mutex);
    const service::GuiSettings before = s.gui;
    // The desktop's own members by the same rule; the file is then changed
    // under its lock with what differs from what this program last saved.
    DesktopSettings now;
    copy_desktop_members(s.gui, now);
    take_desktop_changes(now, as_read, settings);
    s.gui.theme = now.theme;
    s.gui.custom_theme_path =
        changed(&DesktopSettings::custom_theme_path) && theme_file ? theme_file : now.custom_theme_path;
    s.gui.use_system_chrome = now.use_system_chrome;
    s.gui.default_config = std::move(now.default_config);
    s.gui.recent_urls = std::move(now.recent_urls);
    s.gui.autosave = now.autosave;
    s.gui.confirm_on_quit = now.confirm_on_quit;
    if (auto saved = s.save_gui_settings_locked(); !saved) {
      // What could not be saved is not kept either: the window, the next
      // read and the next start all see the settings as they were, the
      // shared part of this change taken back too.
      s.gui = before;
      (void)s.service.update_settings(undo_patch(stored, patch, s.service.data_dir()));
      return core::fail(settings_not_saved_text(saved.error(), s.service.data_dir() / "gui-settings.json"));
    }
  }
  if (patch.mcp_port && settings.mcp_port != stored_port && mcp_server_status().running) {
    s.push_notice(false, translate("app.notice.mcp_port_later").str());
  }
  return {};
}

// --- Profiles -------------------------------------------------------------------------

std::vector<std::string> ServiceBackend::list_profiles() {
  auto profiles = impl_->service.list_profiles();
  if (!profiles) return {};
  std::vector<std::string> names;
  names.reserve(profiles->size());
  for (const service::ProfileInfo& profile : *profiles) names.push_back(profile.name);
  return names;
}

Failable<void> ServiceBackend::save_profile(const std::string& name, const core::CrawlConfig& config) {
  if (auto saved = impl_->service.save_profile(name, config); !saved) {
    return core::fail(service_error_text(saved.error()));
  }
  return {};
}

Failable<core::CrawlConfig> ServiceBackend::load_profile(const std::string& name) {
  auto config = impl_->service.load_profile(name);
  if (!config) return core::fail(service_error_text(config.error()));
  return std::move(*config);
}

Failable<void> ServiceBackend::delete_profile(const std::string& name) {
  if (auto deleted = impl_->service.delete_profile(name); !deleted) {
    return core::fail(service_error_text(deleted.error()));
  }
  return {};
}

// --- The managed browser ------------------------------------------------------------------

BrowserStatus ServiceBackend::chromium_status() {
  service::BrowserStatusCache& cache = impl_->shared->browser;
  std::lock_guard lock(cache.mutex);
  const service::BrowserStatus status = cache.status ? *cache.status : impl_->service.chromium_status();
  if (status.installing) {
    std::uint8_t percent = 0;
    if (status.progress && status.progress->total_bytes && *status.progress->total_bytes > 0) {
      const double share = static_cast<double>(status.progress->received_bytes) /
                           static_cast<double>(*status.progress->total_bytes);
      percent = static_cast<std::uint8_t>(std::clamp(share, 0.0, 1.0) * 100.0);
    }
    return browser_status::Installing{percent};
  }
  if (status.installed) {
    return browser_status::Ready{status.version.value_or(std::string()), status.executable.value_or(status.install_dir)};
  }
  if (cache.last_install_error) return browser_status::Failed{browser_failure_or_message(*cache.last_install_error)};
  return browser_status::NotInstalled{};
}

void ServiceBackend::install_chromium() { service::start_browser_install(impl_->service, impl_->shared); }

std::optional<std::string> ServiceBackend::chromium_path() { return impl_->service.chromium_status().system_chrome; }

// --- The background scheduler ----------------------------------------------------------------

Failable<BackgroundServiceStatus> ServiceBackend::background_service_status() {
  auto status = impl_->service.background_service_status();
  if (!status) return core::fail(service_error_text(status.error()));
  return shown_status(*status);
}

Failable<BackgroundServiceStatus> ServiceBackend::install_background_service() {
  auto status = impl_->service.install_background_service();
  if (!status) return core::fail(service_error_text(status.error()));
  // The background scheduler takes over: this process lets the lock go.
  impl_->service.yield_scheduler_lock(true);
  return shown_status(*status);
}

Failable<BackgroundServiceStatus> ServiceBackend::uninstall_background_service() {
  auto status = impl_->service.uninstall_background_service();
  if (!status) return core::fail(service_error_text(status.error()));
  // The lock is not taken back here; the scheduler loop takes it when free.
  impl_->service.yield_scheduler_lock(false);
  return shown_status(*status);
}

}  // namespace quarnel::app
