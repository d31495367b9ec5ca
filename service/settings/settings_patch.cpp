/*
 * Copies each value present in a patch onto the settings and leaves the other fields as they were.
 */
#include "service/settings/settings_patch.h"

namespace quarnel::service {

namespace {

template <class T>
void set(T& field, const std::optional<T>& value) {
  // For a clearable field T is itself an optional, so a present but empty inner value passes this
  // test and clears the field.
  if (value) field = *value;
}

}  // namespace

void apply_patch(Settings& s, const SettingsPatch& p) {
  set(s.theme, p.theme);
  set(s.data_dir, p.data_dir);
  set(s.chromium_dir, p.chromium_dir);
  set(s.default_profile, p.default_profile);
  set(s.issue_exclude_patterns, p.issue_exclude_patterns);
  set(s.mcp.enabled, p.mcp_enabled);
  set(s.mcp.port, p.mcp_port);
  set(s.mcp.import_dir, p.mcp_import_dir);
  set(s.cli.enabled, p.cli_enabled);
  set(s.disabled_plugins, p.disabled_plugins);
  set(s.cli_path, p.cli_path);
  set(s.language, p.language);
}

}  // namespace quarnel::service
