// The settings operations above the read-modify-write sequence: the checked
// partial change of the settings screen, the MCP bearer token and the plug-in
// switches.
#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/fs/typed_path.h"
#include "service/settings/mcp_port.h"
#include "core/text/unicode.h"
#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_dir.h"
#include "service/crawls/issue_exclude.h"
#include "core/os_random.h"
#include "service/service.h"
#include "service/service_state.h"
#include "service/settings/settings_patch.h"

namespace quarnel::service {

namespace {

// 32 bytes of the system's random source as 64 lower-case hex digits.
std::string new_mcp_token() { return core::lower_hex(core::os_random_bytes(32)); }

// The new data folder exists (or is made) before anything points at it.
ServiceResult<void> make_data_dir(const std::string& new_dir) {
  std::error_code ec;
  std::filesystem::create_directories(new_dir, ec);
  if (ec) {
    // Name the folder: the system's reason alone ("Not a directory") does not say which.
    ServiceError error = ServiceError::from_io(ec, new_dir);
    error.message = "data folder " + new_dir + ": " + error.message;
    return core::fail(std::move(error));
  }
  return {};
}

ServiceResult<void> move_data_dir_pointer(const std::string& new_dir) {
  auto config = config_dir();
  if (!config) return core::fail(std::move(config).error());
  const std::filesystem::path pointer = *config / "data_dir.txt";
  if (same_path(new_dir, *config)) {
    std::error_code ignored;
    std::filesystem::remove(pointer, ignored);
    return {};
  }
  QUARNEL_TRY_SERVICE(make_data_dir(new_dir));
  std::string text;
  core::append_utf8_with_replacement(new_dir, text);
  return write_file_atomic(pointer, text);
}

// The folders and files a patch names, kept absolute from the folder the
// screen that typed them runs in: the next program reads them elsewhere. A
// program named without a folder is looked up by the system and stays.
ServiceResult<void> make_patch_paths_absolute(SettingsPatch& patch) {
  const auto absolute = [](std::string& path, bool command) -> ServiceResult<void> {
    if (core::text::trim_white_space(path).empty()) return {};
    auto made = command ? core::fs::command_as_typed(path) : core::fs::absolute_as_typed(std::filesystem::path(path));
    if (!made) return core::fail(ServiceError::from_core(made.error()));
    path = made->string();
    return {};
  };
  if (patch.data_dir) QUARNEL_TRY_SERVICE(absolute(*patch.data_dir, false));
  if (patch.chromium_dir && *patch.chromium_dir) QUARNEL_TRY_SERVICE(absolute(**patch.chromium_dir, false));
  if (patch.mcp_import_dir && *patch.mcp_import_dir) QUARNEL_TRY_SERVICE(absolute(**patch.mcp_import_dir, false));
  if (patch.cli_path && *patch.cli_path) QUARNEL_TRY_SERVICE(absolute(**patch.cli_path, true));
  if (patch.theme) {
    if (auto* file = std::get_if<std::string>(&*patch.theme)) QUARNEL_TRY_SERVICE(absolute(*file, false));
  }
  return {};
}

}  // namespace

ServiceResult<Settings> Service::update_settings(const SettingsPatch& given) const {
  SettingsPatch patch = given;
  if (patch.mcp_port) {
    if (auto refused = refuse_mcp_port(*patch.mcp_port)) return core::fail(ServiceError::invalid_input(*refused));
  }
  QUARNEL_TRY_SERVICE(make_patch_paths_absolute(patch));
  if (patch.issue_exclude_patterns) {
    for (const std::string& pattern : *patch.issue_exclude_patterns) {
      if (auto compiled = compile_exclude_pattern(pattern); !compiled) {
        return core::fail(std::move(compiled).error());
      }
    }
  }
  // A folder that cannot be used is refused before the settings record it.
  if (patch.data_dir) QUARNEL_TRY_SERVICE(make_data_dir(*patch.data_dir));
  auto saved = modify_settings([&](Settings& s) { apply_patch(s, patch); });
  if (!saved) return core::fail(std::move(saved).error());
  Settings merged = std::move(*saved);
  if (patch.data_dir) {
    QUARNEL_TRY_SERVICE(move_data_dir_pointer(*patch.data_dir));
    merged.data_dir = *patch.data_dir;
  }
  if (patch.disabled_plugins) apply_plugin_enable_state();
  emit(event::SettingsChanged{});
  return merged;
}

ServiceResult<std::string> Service::ensure_mcp_token() const {
  {
    std::shared_lock lock(inner_->settings_mutex);
    if (inner_->settings.mcp.token) return *inner_->settings.mcp.token;
  }
  auto saved = modify_settings([](Settings& s) {
    // The other program may have made one since this process last looked.
    if (!s.mcp.token) s.mcp.token = new_mcp_token();
  });
  if (!saved) return core::fail(std::move(saved).error());
  return *saved->mcp.token;
}

ServiceResult<std::string> Service::regenerate_mcp_token() const {
  auto saved = modify_settings([](Settings& s) { s.mcp.token = new_mcp_token(); });
  if (!saved) return core::fail(std::move(saved).error());
  return *saved->mcp.token;
}

}  // namespace quarnel::service
