// MirrorOptions: everything that describes one website download, with the
// names of wget's long options in snake_case so that a wget command line
// maps onto it option by option. The record checks nothing beyond the JSON
// types: any combination of values is stored, read and written unchanged,
// and only `normalize_mirror_options` (the engine's copy) gives odd values
// a meaning. Its JSON form is one object of all 60 keys in declaration
// order; an array of up to 60 values in that order is read as well.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::mirror {

// Which characters saved names may hold and their letter case. `auto` is
// the rule of the system the program runs on (`unix` here).
enum class RestrictFileNames : std::uint8_t {
  auto_,
  unix,
  windows,
  nocontrol,
  ascii,
  lowercase,
  uppercase
};

inline constexpr std::string_view kUserAgentPrefix = "Quarnel-Mirror/";
inline constexpr std::string_view kInvalidUtf8Path = "path contains invalid UTF-8 characters";

struct MirrorOptions {
  std::vector<std::string> urls;
  std::filesystem::path directory_prefix = ".";
  bool recursive = false;
  std::optional<std::uint32_t> level;
  bool mirror = false;
  bool page_requisites = false;
  bool convert_links = false;
  bool backup_converted = false;
  bool adjust_extension = false;
  bool no_parent = false;
  bool relative_only = false;
  bool use_sitemaps = false;
  bool span_hosts = false;
  std::vector<std::string> domains;
  std::vector<std::string> exclude_domains;
  std::vector<std::string> accept;
  std::vector<std::string> reject;
  std::optional<std::string> accept_regex;
  std::optional<std::string> reject_regex;
  std::vector<std::string> include_directories;
  std::vector<std::string> exclude_directories;
  bool ignore_case = false;
  std::vector<std::string> follow_tags;
  std::vector<std::string> ignore_tags;
  bool no_host_directories = false;
  bool no_directories = false;
  std::uint32_t cut_dirs = 0;
  RestrictFileNames restrict_file_names = RestrictFileNames::auto_;
  std::string default_page = "index.html";
  std::uint64_t max_name_length = 200;
  double wait = 0.0;
  bool random_wait = false;
  double waitretry = 10.0;
  std::uint64_t limit_rate = 0;
  std::uint64_t quota = 0;
  std::uint32_t tries = 20;
  double timeout = 30.0;
  std::string user_agent;  // "Quarnel-Mirror/<version>" in the default record
  std::vector<std::string> headers;
  std::optional<std::string> referer;
  std::optional<std::filesystem::path> load_cookies;
  bool no_cookies = false;
  std::optional<std::string> http_user;
  std::optional<std::string> http_password;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  bool no_check_certificate = false;
  bool robots = true;
  bool follow_redirects = true;
  std::uint32_t max_redirects = 20;
  bool save_headers = false;
  bool content_on_error = false;
  std::uint64_t max_file_size = 0;
  std::uint64_t concurrency = 1;
  bool use_server_timestamps = true;
  bool timestamping = false;
  bool continue_download = false;
  bool no_clobber = false;
  bool ignore_state = false;
  bool use_renderer = false;
  // Keys a newer version wrote into a kept job (mirrors.json, a schedule),
  // written back only into the file they came from.
  core::json::Object unknown_keys{};

  // The default record; every other way of making one starts from it.
  static MirrorOptions defaults();
  friend bool operator==(const MirrorOptions&, const MirrorOptions&) = default;
};

// Reads the JSON text of one record (an object, or the positional array).
// Errors end with " at line L column C".
core::Result<MirrorOptions, core::json::ReadError> read_mirror_options(std::string_view text);
// The same from a parsed value; errors carry no position.
core::Result<MirrorOptions, core::json::ReadError> read_mirror_options_value(
    const core::json::Value& value);

// Writes the record's object into `out`, in the layout of the document being
// written. Fails, writing nothing, with kInvalidUtf8Path for a path that is
// not valid UTF-8.
core::Result<void, std::string> serialize_mirror_options(core::json::Writer& out,
                                                         const MirrorOptions& options);
// The record's object as a parsed value.
core::Result<core::json::Value, std::string> serialize_mirror_options(const MirrorOptions& options);
// The record's object as text in `form`.
core::Result<std::string, std::string> mirror_options_json(
    const MirrorOptions& options, core::json::Form form = core::json::Form::compact);

// The copy an engine works with: `mirror` switches on `recursive` and
// `timestamping`, `max_name_length` is held within 32 to 240 and
// `concurrency` 0 becomes 1. Every other field is kept.
MirrorOptions normalize_mirror_options(const MirrorOptions& options);

std::string_view restrict_file_names_word(RestrictFileNames mode);

}  // namespace quarnel::mirror

namespace quarnel::core::json {

template <>
struct JsonEnum<mirror::RestrictFileNames> {
  static constexpr std::array<std::string_view, 7> names = {
      "auto", "unix", "windows", "nocontrol", "ascii", "lowercase", "uppercase"};
};

template <>
struct JsonRecord<mirror::MirrorOptions> {
  static constexpr auto unknown_members = &mirror::MirrorOptions::unknown_keys;
  static constexpr bool unknown_members_in_files_only = true;
  static RecordDesc<mirror::MirrorOptions> describe();
  // A positional form longer than the record is refused with its length.
  static constexpr bool counts_extra_elements = true;
};

}  // namespace quarnel::core::json
