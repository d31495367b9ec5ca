/*
 * Reads, writes and normalises the mirror options as a JSON record. A single field table at the
 * end drives both directions, and the functions above it add what the table does not cover: paths
 * must be UTF-8 and numbers finite before a record counts as written. The text form is the base,
 * and the parsed-value form is made by parsing that text again. Normalising is a separate step
 * that neither reading nor writing performs.
 */
#include "mirror/options.h"

#include <algorithm>

#include "core/config/crawl_config.h"
#include "core/encoding/utf8.h"
#include "core/json/path_codec.h"

namespace quarnel::mirror {

namespace json = core::json;

// Sets only the user agent, from the prefix and the program's version; every other member keeps
// its own initialiser. The JSON record below uses this function for its default record too.
MirrorOptions MirrorOptions::defaults() {
  MirrorOptions options;
  options.user_agent = std::string(kUserAgentPrefix) + std::string(core::program_version());
  return options;
}

std::string_view restrict_file_names_word(RestrictFileNames mode) {
  return json::enum_name(mode);
}

core::Result<MirrorOptions, json::ReadError> read_mirror_options(std::string_view text) {
  return json::read_json<MirrorOptions>(text);
}

core::Result<MirrorOptions, json::ReadError> read_mirror_options_value(const json::Value& value) {
  return json::read_json_value<MirrorOptions>(value);
}

namespace {

// Covers the two members written through the path codec. The native bytes are tested as they are,
// and a cookies file that is not set passes.
bool paths_are_utf8(const MirrorOptions& options) {
  if (!core::is_valid_utf8(options.directory_prefix.native())) return false;
  return !options.load_cookies || core::is_valid_utf8(options.load_cookies->native());
}

}  // namespace

core::Result<void, std::string> serialize_mirror_options(json::Writer& out,
                                                         const MirrorOptions& options) {
  // Tested before the first write, so a bad path leaves `out` untouched.
  if (!paths_are_utf8(options)) return core::fail(std::string(kInvalidUtf8Path));
  json::write_json(out, options);
  // wait, waitretry and timeout have no null: a text with one would make
  // every record beside it unreadable.
  if (out.refused()) return core::fail(std::string(json::kNonFiniteNumber));
  return {};
}

core::Result<std::string, std::string> mirror_options_json(const MirrorOptions& options,
                                                           json::Form form) {
  std::string text;
  json::Writer out(text, form, json::FloatStyle::record);
  if (auto written = serialize_mirror_options(out, options); !written) {
    return core::fail(std::move(written).error());
  }
  return text;
}

// Goes through the text form, so the value passes the same path and number checks and holds what a
// reader of that text would get. It costs one extra write and parse.
core::Result<json::Value, std::string> serialize_mirror_options(const MirrorOptions& options) {
  auto text = mirror_options_json(options);
  if (!text) return core::fail(std::move(text).error());
  auto parsed = json::parse(*text);
  if (!parsed) return core::fail(parsed.error().to_string());
  return std::move(*parsed);
}

// Works on a copy and leaves the input alone. `mirror` switches on recursive and timestamping but
// never switches either off. A name length of 10 becomes 32, 500 becomes 240 and 100 stays;
// concurrency 0 becomes 1. Normalising a second time changes nothing.
MirrorOptions normalize_mirror_options(const MirrorOptions& options) {
  MirrorOptions copy = options;
  copy.recursive = options.recursive || options.mirror;
  copy.timestamping = options.timestamping || options.mirror;
  copy.max_name_length = std::clamp<std::uint64_t>(options.max_name_length, 32, 240);
  if (copy.concurrency == 0) copy.concurrency = 1;
  return copy;
}

}  // namespace quarnel::mirror

namespace quarnel::core::json {

namespace {

// The file-name rule reads alike from text and from a parsed value: a word,
// or an object whose single member names the word with a null value. Text
// is parsed first so that an empty or two-member object gets the same
// "map with a single key" message as a parsed value does.
struct RestrictFileNamesCodec {
  using value_type = mirror::RestrictFileNames;
  using Inner = EnumCodec<mirror::RestrictFileNames>;
  // Taken from the inner codec so that both readers name the same expected type.
  static constexpr std::string_view expecting = Inner::expecting;

  static bool read(TextReader& in, value_type& out) {
    // Only looks at the next token without consuming it, so read_value below still gets the value
    // from its start.
    const int c = in.peek_token();
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    // Numbers, booleans and null are refused here, as a wrong type. An array is let through with
    // strings and objects, and the inner codec decides on it.
    if (c != '"' && c != '{' && c != '[') return in.fail_invalid_type(expecting);
    Value parsed;
    if (!in.read_value(parsed)) return false;
    // The value reader takes over the text reader's float style, so both work under the same
    // setting.
    ValueReader values(in.float_style());
    // The error arises in the temporary value reader. Only its message is carried over, and the
    // failure is raised on the text reader, where the caller looks for it.
    if (!Inner::read(values, parsed, out)) return in.fail(values.take_error().message);
    return true;
  }
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    return Inner::read(in, v, out);
  }
  static void write(Writer& out, value_type v) { Inner::write(out, v); }
};

using OptionalPathCodec = OptionalCodec<PathCodec>;

}  // namespace

// Ties each JSON name to its member. The quoted names are the stored format: a member can be
// renamed freely, but changing its text means that existing records no longer match. A new option
// needs a row here to be read or written. Rows that name a codec do so where the member needs
// special handling, such as the paths, the usize counts and the file-name rule; the others leave
// the choice to the member's type.
RecordDesc<mirror::MirrorOptions> JsonRecord<mirror::MirrorOptions>::describe() {
  using T = mirror::MirrorOptions;
  return RecordDesc<T>(
             "MirrorOptions",
             {
                 field<&T::urls>("urls"),
                 field<&T::directory_prefix, PathCodec>("directory_prefix"),
                 field<&T::recursive>("recursive"),
                 field<&T::level>("level"),
                 field<&T::mirror>("mirror"),
                 field<&T::page_requisites>("page_requisites"),
                 field<&T::convert_links>("convert_links"),
                 field<&T::backup_converted>("backup_converted"),
                 field<&T::adjust_extension>("adjust_extension"),
                 field<&T::no_parent>("no_parent"),
                 field<&T::relative_only>("relative_only"),
                 field<&T::use_sitemaps>("use_sitemaps"),
                 field<&T::span_hosts>("span_hosts"),
                 field<&T::domains>("domains"),
                 field<&T::exclude_domains>("exclude_domains"),
                 field<&T::accept>("accept"),
                 field<&T::reject>("reject"),
                 field<&T::accept_regex>("accept_regex"),
                 field<&T::reject_regex>("reject_regex"),
                 field<&T::include_directories>("include_directories"),
                 field<&T::exclude_directories>("exclude_directories"),
                 field<&T::ignore_case>("ignore_case"),
                 field<&T::follow_tags>("follow_tags"),
                 field<&T::ignore_tags>("ignore_tags"),
                 field<&T::no_host_directories>("no_host_directories"),
                 field<&T::no_directories>("no_directories"),
                 field<&T::cut_dirs>("cut_dirs"),
                 field<&T::restrict_file_names, RestrictFileNamesCodec>("restrict_file_names"),
                 field<&T::default_page>("default_page"),
                 field<&T::max_name_length, UsizeCodec>("max_name_length"),
                 field<&T::wait>("wait"),
                 field<&T::random_wait>("random_wait"),
                 field<&T::waitretry>("waitretry"),
                 field<&T::limit_rate>("limit_rate"),
                 field<&T::quota>("quota"),
                 field<&T::tries>("tries"),
                 field<&T::timeout>("timeout"),
                 field<&T::user_agent>("user_agent"),
                 field<&T::headers>("headers"),
                 field<&T::referer>("referer"),
                 field<&T::load_cookies, OptionalPathCodec>("load_cookies"),
                 field<&T::no_cookies>("no_cookies"),
                 field<&T::http_user>("http_user"),
                 field<&T::http_password>("http_password"),
                 field<&T::proxy>("proxy"),
                 field<&T::no_proxy>("no_proxy"),
                 field<&T::no_check_certificate>("no_check_certificate"),
                 field<&T::robots>("robots"),
                 field<&T::follow_redirects>("follow_redirects"),
                 field<&T::max_redirects>("max_redirects"),
                 field<&T::save_headers>("save_headers"),
                 field<&T::content_on_error>("content_on_error"),
                 field<&T::max_file_size>("max_file_size"),
                 field<&T::concurrency, UsizeCodec>("concurrency"),
                 field<&T::use_server_timestamps>("use_server_timestamps"),
                 field<&T::timestamping>("timestamping"),
                 field<&T::continue_download>("continue_download"),
                 field<&T::no_clobber>("no_clobber"),
                 field<&T::ignore_state>("ignore_state"),
                 field<&T::use_renderer>("use_renderer"),
             })
      .with_default_record(mirror::MirrorOptions::defaults);
}

}  // namespace quarnel::core::json
