// The settings the settings screen edits: the desktop's own (gui-settings.json)
// joined with the service's shared ones (settings.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/crawl_config.h"
#include "service/settings/gui_settings.h"

namespace quarnel::app {

using ThemeMode = service::GuiTheme;

struct DesktopSettings {
  core::CrawlConfig default_config;
  std::string data_dir;
  std::string mcp_token;  // read only: never saved from here
  std::optional<std::string> mcp_import_dir;
  std::uint16_t mcp_port = 8765;
  bool mcp_enabled = false;
  std::vector<std::string> recent_urls;
  std::optional<std::string> custom_theme_path;
  std::optional<std::string> language;  // none: the system's
  bool cli_enabled = false;
  bool use_system_chrome = true;
  bool autosave = true;
  bool confirm_on_quit = true;
  ThemeMode theme = ThemeMode::System;
  friend bool operator==(const DesktopSettings&, const DesktopSettings&) = default;
};

// A save carries what its change changed, and nothing else: puts into `to`
// (the record as stored now) each member that `changed` holds other than
// `as_read`, the record the change began from, so that what another window
// or program stored meanwhile in the other members stays. The token is
// never taken (it is not saved from here).
void take_desktop_changes(DesktopSettings& to, const DesktopSettings& as_read, const DesktopSettings& changed);

}  // namespace quarnel::app
