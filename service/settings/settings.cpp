#include "service/settings/settings.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/fs/typed_path.h"
#include "service/data_dir/data_dir.h"
#include "service/settings/mcp_port.h"

namespace quarnel::service {

namespace json = core::json;

void Settings::add_recent_crawl(const std::filesystem::path& path) {
  std::erase_if(recent_crawls, [&](const std::string& entry) { return same_path(entry, path); });
  recent_crawls.insert(recent_crawls.begin(), path.string());
  if (recent_crawls.size() > kMaxRecentCrawls) recent_crawls.resize(kMaxRecentCrawls);
}

namespace {

// A folder or a program kept relative (by hand, or by an older version)
// means another place to each program that reads it: it is set aside as a
// value that does not read is, named, and the default used in its place. A
// program named without a folder is one the system looks up, and stays; a
// path kept from the data directory is read against it (settings_file.cpp).
void set_aside_relative(Settings& settings, std::optional<std::string> Settings::*member, std::string_view key,
                        bool command) {
  const std::optional<std::string>& value = settings.*member;
  if (!value || value->empty()) return;
  const std::filesystem::path path(*value);
  if (path.is_absolute() || core::fs::kept_from_data_dir(path) || (command && !path.has_parent_path())) return;
  settings.unknown_keys.insert_or_assign(std::string(key), json::Value(*value));
  settings.kept_fields.push_back(json::KeptField{
      std::string(key), "\"" + *value + "\" is not a full path, which would mean another folder to each program; "
                        "set it again with its full path"});
  (settings.*member).reset();
}

}  // namespace

core::Result<Settings, std::string> read_settings(std::string_view text) {
  // The reader checks the UTF-8 of strings only; the file as a whole must be text.
  if (!core::is_valid_utf8(text)) return core::fail(std::string("stream did not contain valid UTF-8"));
  std::vector<json::KeptField> kept;
  auto read = json::read_json_file<Settings>(text, &kept);
  if (!read) return core::fail(read.error().to_string());
  read->kept_fields = std::move(kept);
  set_aside_relative(*read, &Settings::chromium_dir, "chromium_dir", false);
  set_aside_relative(*read, &Settings::cli_path, "cli_path", true);
  return std::move(*read);
}

ServiceResult<std::string> write_settings(const Settings& settings) {
  auto bad_path = [] {
    return core::fail(ServiceError::invalid_input("json: path contains invalid UTF-8 characters"));
  };
  auto valid = [](const std::optional<std::string>& p) { return !p || core::is_valid_utf8(*p); };
  if (!core::is_valid_utf8(settings.data_dir) || !valid(settings.chromium_dir) ||
      !valid(settings.cli_path) || !valid(settings.mcp.import_dir)) {
    return bad_path();
  }
  if (const auto* custom = std::get_if<std::string>(&settings.theme); custom && !core::is_valid_utf8(*custom)) {
    return bad_path();
  }
  for (const auto& path : settings.recent_crawls) {
    if (!core::is_valid_utf8(path)) return bad_path();
  }
  for (const auto& schedule : settings.schedules) QUARNEL_TRY_SERVICE(check_schedule_writable(schedule));
  // A refused text is never written: the file on disk stays readable.
  auto text = json::write_json_file(settings, json::Form::pretty);
  if (!text) return core::fail(ServiceError::invalid_input("settings: " + text.error()));
  return std::move(*text);
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using namespace service;

namespace {

// The port as read: any whole number, held to the one rule (mcp_port.h),
// so that every value outside it (written by hand or by an older version)
// is named by the rule's text and the default listened on, one past 65535
// as one below 1024.
struct McpPortCodec {
  using value_type = std::uint16_t;
  static constexpr std::string_view expecting = U16Codec::expecting;
  template <class In>
  static bool accept(In& in, std::uint64_t port, std::uint16_t& out) {
    if (auto refused = refuse_mcp_port(port)) return in.fail(std::move(*refused));
    out = static_cast<std::uint16_t>(port);
    return true;
  }
  static bool read(TextReader& in, std::uint16_t& out) {
    std::uint64_t port = 0;
    return U64Codec::read(in, port) && accept(in, port, out);
  }
  static bool read(ValueReader& in, const Value& v, std::uint16_t& out) {
    std::uint64_t port = 0;
    return U64Codec::read(in, v, port) && accept(in, port, out);
  }
  static void write(Writer& out, std::uint16_t port) { U16Codec::write(out, port); }
};

}  // namespace

TaggedDesc<SettingsTheme> JsonTagged<SettingsTheme>::describe() {
  return {"SettingsTheme",
          {unit<SettingsTheme, 0>("light"), unit<SettingsTheme, 1>("dark"),
           newtype<SettingsTheme, 2>("custom")}};
}

RecordDesc<McpSettings> JsonRecord<McpSettings>::describe() {
  return {"McpSettings",
          {field<&McpSettings::enabled>("enabled").defaulted(),
           field<&McpSettings::port, McpPortCodec>("port").defaulted(), field<&McpSettings::token>("token"),
           field<&McpSettings::import_dir>("import_dir")}};
}

RecordDesc<CliSettings> JsonRecord<CliSettings>::describe() {
  return {"CliSettings", {field<&CliSettings::enabled>("enabled").defaulted()}};
}

RecordDesc<Settings> JsonRecord<Settings>::describe() {
  return {"Settings",
          {field<&Settings::theme>("theme").defaulted(),
           field<&Settings::data_dir>("data_dir").defaulted(),
           field<&Settings::chromium_dir>("chromium_dir"),
           field<&Settings::default_profile>("default_profile"),
           field<&Settings::issue_exclude_patterns>("issue_exclude_patterns").defaulted(),
           record_list_field<&Settings::schedules, &Settings::unread_schedules>("schedules"),
           field<&Settings::mcp>("mcp").defaulted(), field<&Settings::cli>("cli").defaulted(),
           field<&Settings::recent_crawls>("recent_crawls").defaulted(),
           field<&Settings::disabled_plugins>("disabled_plugins").defaulted(),
           field<&Settings::cli_path>("cli_path"), field<&Settings::language>("language")}};
}

}  // namespace quarnel::core::json
