// Settings: the system-wide configuration both programs share, kept as
// settings.json in the data directory. Written pretty, keys in declaration
// order, every optional field as null; read strictly (a repeated key, a wrong
// type, a byte-order mark or anything around the object makes the whole text
// invalid) with absent keys taking their defaults. Two programs of different
// versions share the file, so what this version does not know goes back into
// the file untouched: unknown keys (at the top, in `mcp`, `cli` and each
// schedule), each schedule that does not read, which is kept aside from
// the others (`unread_schedules`) instead of spoiling the whole file, and a
// value this version cannot read in a field that can do without it (a
// newer version's theme), kept in that field's place while the field takes
// its default (`kept_fields` names them).
//
// Paths are held as their text; one that is not valid UTF-8 cannot be written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.h"
#include "core/json/record_list.h"
#include "service/schedules/schedule.h"
#include "service/service_error.h"

namespace quarnel::service {

// light (0), dark (1), or a custom theme file (2).
struct LightTheme {
  friend bool operator==(const LightTheme&, const LightTheme&) = default;
};
struct DarkTheme {
  friend bool operator==(const DarkTheme&, const DarkTheme&) = default;
};
using SettingsTheme = std::variant<LightTheme, DarkTheme, std::string>;

struct McpSettings {
  bool enabled = false;
  std::uint16_t port = 8765;
  std::optional<std::string> token;
  std::optional<std::string> import_dir;
  core::json::Object unknown_keys{};
  friend bool operator==(const McpSettings&, const McpSettings&) = default;
};

// What a console program answers while `cli.enabled` is off.
inline constexpr std::string_view kCliDisabledText =
    "the command line interface is disabled. Enable it in Quarnel > Settings > CLI.";

struct CliSettings {
  bool enabled = false;
  core::json::Object unknown_keys{};
  friend bool operator==(const CliSettings&, const CliSettings&) = default;
};

inline constexpr std::size_t kMaxRecentCrawls = 20;

struct Settings {
  SettingsTheme theme = DarkTheme{};
  std::string data_dir;  // informational: set to the folder read from and saved to
  std::optional<std::string> chromium_dir;
  std::optional<std::string> default_profile;
  std::vector<std::string> issue_exclude_patterns = {"/wp-admin/", "/wp-login.php"};
  std::vector<Schedule> schedules;
  McpSettings mcp;
  CliSettings cli;
  std::vector<std::string> recent_crawls;  // newest first, at most 20, no two equal as paths
  std::vector<std::string> disabled_plugins;
  std::optional<std::string> cli_path;
  std::optional<std::string> language;
  // The schedules of the file that this version cannot read, as written.
  std::vector<core::json::UnreadRecord> unread_schedules{};
  // The values of the file kept aside in their fields' places, as read.
  std::vector<core::json::KeptField> kept_fields{};
  core::json::Object unknown_keys{};

  static Settings defaults() { return {}; }

  // Moves `path` to the front, removing entries equal to it as paths, and
  // keeps the first 20.
  void add_recent_crawl(const std::filesystem::path& path);

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Reads settings.json text; the reader's message on failure.
core::Result<Settings, std::string> read_settings(std::string_view text);
// The pretty form without a trailing newline, as the file keeps it (unknown
// keys and unread schedules written back); invalid input "json: {}" when a
// path is not valid UTF-8.
ServiceResult<std::string> write_settings(const Settings& settings);

}  // namespace quarnel::service

namespace quarnel::core::json {
template <> struct JsonTagged<service::SettingsTheme> {
  static TaggedDesc<service::SettingsTheme> describe();
};
template <> struct JsonRecord<service::McpSettings> {
  static constexpr auto unknown_members = &service::McpSettings::unknown_keys;
  static RecordDesc<service::McpSettings> describe();
};
template <> struct JsonRecord<service::CliSettings> {
  static constexpr auto unknown_members = &service::CliSettings::unknown_keys;
  static RecordDesc<service::CliSettings> describe();
};
template <> struct JsonRecord<service::Settings> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static constexpr auto unknown_members = &service::Settings::unknown_keys;
  static RecordDesc<service::Settings> describe();
};
}  // namespace quarnel::core::json
