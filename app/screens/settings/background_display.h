// What the background service section shows for a status and the command-
// line switch: the display state and which controls stand and are enabled.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/backend/service_status_records.h"

namespace quarnel::app::screens {

enum class BackgroundDisplay : std::uint8_t { checking, not_installed, running, stopped, stopped_cli_off };

BackgroundDisplay background_display(const std::optional<BackgroundServiceStatus>& status, bool cli_enabled);

struct BackgroundControls {
  bool install = false, install_enabled = false;
  bool restart = false, restart_enabled = false;
  bool uninstall = false, uninstall_enabled = false;
  bool show_log = false;
  // The warning under the status row: not installed while the CLI is off.
  bool cli_required = false;
  friend bool operator==(const BackgroundControls&, const BackgroundControls&) = default;
};

BackgroundControls background_controls(const std::optional<BackgroundServiceStatus>& status, bool cli_enabled,
                                       bool busy);

std::string_view background_status_key(BackgroundDisplay display);
// None for the checking state.
std::optional<std::string_view> background_hint_key(BackgroundDisplay display);
std::string_view background_platform_note_key(service::AutostartKind platform);

}  // namespace quarnel::app::screens
