/*
 * Turns a service status that may not be there yet and the command-line switch into one display
 * state, and derives the buttons, the warning and the translation keys from it.
 * background_controls calls background_display itself, so the buttons agree with a text chosen
 * from the same inputs. The status and hint key functions take only the finished state.
 */
#include "app/screens/settings/background_display.h"

namespace quarnel::app::screens {

// The order of the tests matters: the status is read only once it is there, and running counts
// only for an installed service. The switch splits the stopped state alone, so a running service
// shows as running even with the command line off.
BackgroundDisplay background_display(const std::optional<BackgroundServiceStatus>& status, bool cli_enabled) {
  if (!status) return BackgroundDisplay::checking;
  if (!status->installed) return BackgroundDisplay::not_installed;
  if (status->running) return BackgroundDisplay::running;
  return cli_enabled ? BackgroundDisplay::stopped : BackgroundDisplay::stopped_cli_off;
}

BackgroundControls background_controls(const std::optional<BackgroundServiceStatus>& status, bool cli_enabled,
                                       bool busy) {
  BackgroundControls c;
  const BackgroundDisplay display = background_display(status, cli_enabled);
  // Until a status is known every control stays false, the log button included.
  if (display == BackgroundDisplay::checking) return c;
  const bool stopped = display == BackgroundDisplay::stopped || display == BackgroundDisplay::stopped_cli_off;
  c.install = display == BackgroundDisplay::not_installed;
  c.install_enabled = c.install && !busy && cli_enabled;
  c.restart = stopped;
  c.restart_enabled = c.restart && !busy && cli_enabled;
  c.uninstall = stopped || display == BackgroundDisplay::running;
  // Needs no cli_enabled, unlike installing and restarting, so a service can still be removed with
  // the command line off.
  c.uninstall_enabled = c.uninstall && !busy;
  c.show_log = true;
  c.cli_required = display == BackgroundDisplay::not_installed && !cli_enabled;
  return c;
}

std::string_view background_status_key(BackgroundDisplay display) {
  switch (display) {
    case BackgroundDisplay::checking: return "settings.background.status.checking";
    case BackgroundDisplay::not_installed: return "settings.background.status.not_installed";
    case BackgroundDisplay::running: return "settings.background.status.running";
    case BackgroundDisplay::stopped:
    case BackgroundDisplay::stopped_cli_off: return "settings.background.status.stopped";
  }
  // Reached only by a value outside the enum.
  return {};
}

std::optional<std::string_view> background_hint_key(BackgroundDisplay display) {
  switch (display) {
    case BackgroundDisplay::checking: return std::nullopt;
    case BackgroundDisplay::not_installed: return "settings.background.status.not_installed_hint";
    case BackgroundDisplay::running: return "settings.background.status.running_hint";
    case BackgroundDisplay::stopped: return "settings.background.status.stopped_hint";
    case BackgroundDisplay::stopped_cli_off: return "settings.background.status.stopped_cli_off";
  }
  return std::nullopt;
}

std::string_view background_platform_note_key(service::AutostartKind platform) {
  switch (platform) {
    case service::AutostartKind::RunKey: return "settings.background.os.windows";
    case service::AutostartKind::LaunchAgent: return "settings.background.os.macos";
    default: return "settings.background.os.linux";
  }
}

}  // namespace quarnel::app::screens
