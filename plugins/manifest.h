// The plug-in manifest: who a plug-in is, the tab it may add, the columns it
// fills and the settings a user may change. A script carries it as a
// leading block of `//!` lines holding TOML, or as a function manifest()
// returning a map; both are read by the same rules (unknown keys skipped,
// any record also accepted as an array of its values in field order) and
// then checked once by Manifest::validate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::plugins {

enum class ColumnType : std::uint8_t { text, number, boolean, url };  // "text", "number", "bool", "url"
enum class SettingType : std::uint8_t { boolean, number, text, select };  // "bool", "number", "text", "select"

std::string_view column_type_name(ColumnType type);
std::string_view setting_type_name(SettingType type);

struct ColumnSpec {
  std::string id;
  std::string label;
  ColumnType type = ColumnType::text;
  friend bool operator==(const ColumnSpec&, const ColumnSpec&) = default;
};

struct SettingSpec {
  std::string id;
  std::string label;
  SettingType type = SettingType::text;
  std::optional<core::json::Value> default_value;  // "default"; absent until validated
  std::string description;
  std::vector<std::string> options;
  std::optional<double> min;
  std::optional<double> max;

  // Whether `value` is acceptable for this setting: the accepted value
  // (integers stay integers), or the refusal ("'<id>' expects a number",
  // "'<id>' must be >= 1", "'<id>' must be one of [\"a\", \"b\"]").
  static core::Result<core::json::Value, std::string> coerce(const SettingSpec& spec, const core::json::Value& value);
  friend bool operator==(const SettingSpec&, const SettingSpec&) = default;
};

struct Manifest {
  std::string id;
  std::string name;
  std::string version = "0.1.0";
  std::string description;
  std::string author;
  std::optional<std::string> tab_title;
  std::vector<ColumnSpec> columns;
  std::vector<SettingSpec> settings;

  // The TOML text of a `//!` block; the TOML reader's message on failure.
  static core::Result<Manifest, std::string> from_toml(std::string_view text);
  // The JSON form of what manifest() returned.
  static core::Result<Manifest, std::string> from_json(const core::json::Value& value);
  // Labels and defaults completed, or the message of the first rule broken.
  static core::Result<Manifest, std::string> validate(Manifest manifest);
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The TOML text of the script's leading `//!` block (markers removed, one
// space after a marker dropped), or none when the script has no such block.
std::optional<std::string> parse_manifest_comment(std::string_view source);

// 1 to 64 bytes: a lower-case ASCII letter or digit, then letters, digits,
// '_' and, when allowed, '-'.
bool is_valid_id(std::string_view id, bool allow_hyphen);

// A setting bound as messages write it: the shortest decimal form (1, 0.5).
std::string format_bound(double value);

// The manifest in its JSON form (as listings show it).
core::json::Value manifest_columns_json(const std::vector<ColumnSpec>& columns);
core::json::Value manifest_settings_json(const std::vector<SettingSpec>& settings);

}  // namespace quarnel::plugins
