// SettingsPatch: a partial change of the settings as a front end's settings
// screen makes it. Each field is either absent (left unchanged) or a new
// value; fields that can be cleared take "none" as a value too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/settings/settings.h"

namespace quarnel::service {

// For a field that can be cleared: absent, or the new value (none clears).
template <class T>
using Clearable = std::optional<std::optional<T>>;

struct SettingsPatch {
  std::optional<SettingsTheme> theme;
  std::optional<std::string> data_dir;  // moves the pointer; takes effect at the next start
  Clearable<std::string> chromium_dir;
  Clearable<std::string> default_profile;
  std::optional<std::vector<std::string>> issue_exclude_patterns;
  std::optional<bool> mcp_enabled;
  std::optional<std::uint16_t> mcp_port;
  Clearable<std::string> mcp_import_dir;
  std::optional<bool> cli_enabled;
  std::optional<std::vector<std::string>> disabled_plugins;
  Clearable<std::string> cli_path;
  Clearable<std::string> language;
};

// Sets every field the patch carries; data_dir included (the caller decides
// what the stored record keeps).
void apply_patch(Settings& settings, const SettingsPatch& patch);

}  // namespace quarnel::service
